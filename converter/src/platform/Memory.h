// Memory straight from the system, for the large buffers of a conversion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmor::platform {

// A large uninitialised buffer (nullptr when it cannot be had), backed by huge pages where
// the system offers them: a texture's buffers are touched once from end to end.
uint8_t* AllocateSystemBuffer(size_t size);
void FreeSystemBuffer(uint8_t* buffer);

// The address space AllocateBuffer(size) takes, its rounding and alignment included (also
// what the whole input takes, read or mapped).
uint64_t BufferFootprint(uint64_t size);

}  // namespace pelmor::platform
