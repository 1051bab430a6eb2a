// convert -o DIR: the texture of a document goes into DIR, at the document's place below
// the folder given, instead of beside the document. The converter writes beside its input
// only, so a link to the document (a copy where no link can be made) is converted in a
// temporary folder inside the texture's folder, and the texture moved into place from
// there: one file system, one rename, and the rule of every texture (a complete file or
// the old one) holds.
#pragma once

#include <cstdint>
#include <string>

#include "ConversionOptions.h"
#include "batch/MemoryBudget.h"

namespace pelmor::cli {

// The texture of a document at relative (its path below the folder given, or its name)
// under output.
std::string OutputTexturePath(const std::string& output, const std::string& relative);

// Converts document into texture (folders made as needed); the .gas goes beside it when
// none is there, never replacing one. The converter's result, or a system error code.
int32_t ConvertInto(MemoryBudget& budget, const std::string& document, const std::string& texture,
                    const ConversionOptions& options, ConversionReport* report = nullptr);

}  // namespace pelmor::cli
