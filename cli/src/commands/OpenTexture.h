// The texture that preview, export and compare read: one that can be read, is sound and
// has the level asked for.
#pragma once

#include <optional>
#include <string>

#include "raw/RawFile.h"

namespace pelmor::cli {

// "" for a regular file (or a link to one) or a missing one, else what it is instead:
// the reading commands open nothing else.
std::string RegularFileProblem(const std::string& path);

// Opens path into file: "" when it is sound (and has level, when one is asked for), else
// why not, without the path.
std::string OpenSoundTexture(const std::string& path, raw::RawFile& file, std::optional<unsigned> level = {});

}  // namespace pelmor::cli
