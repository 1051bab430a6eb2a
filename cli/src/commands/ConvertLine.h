// The options that convert and watch share (all but the paths): how they are offered, and
// made ready from the command line and the tree's pelmor.toml.
#pragma once

#include <cstdio>
#include <string>

#include "batch/ConvertOptions.h"
#include "commands/TextureOptions.h"

namespace CLI {
class App;
}

namespace pelmor::cli {

struct ConvertLine {
  ConvertOptions options;
  std::string include;  // --include as given
  TextureOptionValues texture;
  bool noConfig = false;
};

void AddConvertOptions(CLI::App& command, ConvertLine& line);

// Expands wildcards, applies pelmor.toml and resolves the texture options: 0, or 2 for a
// usage error (said on err).
int PrepareConvertLine(ConvertLine& line, const CLI::App& command, std::FILE* err);

}  // namespace pelmor::cli
