// pelmor.toml: the default options of a mod's tree, in the folder given or any folder
// above it. Options given on the command line win; a file that cannot be read as its
// settings is a usage error naming its line.
#pragma once

#include <string>

#include "batch/ConvertOptions.h"
#include "commands/TextureOptions.h"

namespace CLI {
class App;
}

namespace pelmor::cli {

inline constexpr char kProjectSettingsName[] = "pelmor.toml";

// The nearest pelmor.toml in the folder of start (start itself when it is a folder) or a
// folder above it; "" when there is none.
std::string FindProjectSettings(const std::string& start);

// What convert's command line did not give, taken from the file: quality, unmatte, bleed,
// linear, mip_filter, alpha_coverage, resize, recursive, strict, changed, jobs, memory,
// include (a list or a comma string), exclude (added to --exclude), output (relative
// to the file's folder). "" when applied, else "FILE:LINE: what is wrong".
std::string ApplyProjectSettings(const std::string& file, const CLI::App& command, ConvertOptions& options,
                                 TextureOptionValues& texture, std::string& include);

}  // namespace pelmor::cli
