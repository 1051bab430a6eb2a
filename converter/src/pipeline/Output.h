// The one ending of every conversion: the texture goes into a new file beside the
// document, which is moved over the old texture only when complete, so that a failed
// conversion never costs the texture that was there; the descriptor follows a texture
// whose document could be read.
#pragma once

#include <functional>

#include "ConversionOptions.h"
#include "pelmor/pelmor.h"
#include "platform/FileAccess.h"

namespace pelmor {

// What filling the new file came to. A document that could not be decoded, or whose
// bytes could not all be read, leaves no descriptor; a failed write still gets one, as a
// complete texture would.
struct TextureWrite {
  ConvertResult decoded = PELMOR_OK;               // refused while decoding
  platform::SystemError read = platform::kOk;      // the input's shortfall
  platform::SystemError written = platform::kOk;  // the texture's writing
};
using TextureFill = std::function<TextureWrite(platform::OutputFile&)>;

// What the paths alone refuse, before the document is read: 80 when the texture would be
// the document itself (the same name, or a link between them); 123 when a descriptor is
// to be written and the texture's name holds a character it cannot hold.
ConvertResult CheckTextureOutputs(const char* documentPath);

// Reports a texture that cannot be replaced (read-only, held by another program, missing
// folder) before fill runs; creates the new file, lets fill write it, then closes it and
// moves it over the texture; on any failure the new file is removed. Returns the
// conversion's result: what decoding came to, else what reading came to, else writing,
// else the descriptor's writing (report.descriptorFailed then set).
ConvertResult WriteTexture(const char* documentPath, ConversionReport& report, const TextureFill& fill);

}  // namespace pelmor
