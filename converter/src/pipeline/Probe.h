// The first steps of every conversion, and what they say without the rest: the document
// opened, the outputs' names checked, the header's decision made. Convert, inspect and a
// dry run all go through here, so they never disagree.
#pragma once

#include "ConversionOptions.h"
#include "formats/DataEnd.h"
#include "pipeline/Decision.h"
#include "platform/FileAccess.h"

namespace pelmor {

// Opens path into input (deferred), refuses what the output names refuse (80, 123), and
// decides from the header, reading the file whole only where the decision needs it. The
// decision's result is the conversion's so far: an opening's system code included.
Decision OpenAndDecide(const char* path, const ConversionOptions& options, platform::MappedInput& input);

// What convert would do with the document under options, with no file written and no
// pixel decoded: OpenAndDecide, and for a document the library reads itself, whether its
// sections hold a level 0 it can make.
Decision ProbeDocument(const char* path, const ConversionOptions& options);

// Whether the file at path ends before its own structure says it does, and where: for the
// words of a document that could not be read (the whole file is read, no pixel decoded).
DataEnd ProbeDataEnd(const char* path);

}  // namespace pelmor
