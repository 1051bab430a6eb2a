// How much memory a conversion takes, known before it starts: a caller that runs several
// at once (pelmor convert -j N) admits a document only while its conversion fits.
#pragma once

#include <cstdint>

#include "ConversionOptions.h"

namespace pelmor {

// Bytes a conversion of the document at path holds at its peak, from its header and size:
// the input as the converter holds it (the whole file), the decoding scratch, the level-0
// strip and the levels below it, each as the system allocates it. A file that is no picture
// the converter takes counts its input only: it is refused before anything else is
// allocated; one that cannot be opened counts 0. With options that need the whole picture,
// or a picture the command reads beyond the library's documents, the picture and its levels
// are counted whole, with the float planes of the filters that use them. A document whose
// picture is composited from its layers counts, in place of the merged image's decoding,
// what its layer records say the tree holds decoded and the compositor's bands.
uint64_t EstimateConversionMemory(const char* path, const ConversionOptions& options = ConversionOptions{});

}  // namespace pelmor
