// The texture options of pelmor convert (--unmatte, --bleed, --mip-filter, --linear,
// --alpha-weighted, --alpha-coverage, --resize, --quality, --layers): how they are offered, and turned into the core
// library's ConversionOptions (batch/Report.cpp writes them into --json lines).
#pragma once

#include <optional>
#include <string>

#include "ConversionOptions.h"

namespace CLI {
class App;
}

namespace pelmor::cli {

// What was given on the command line, before --quality is resolved.
struct TextureOptionValues {
  bool quality = false;
  bool opaque = false;
  bool unmatte = false;
  bool bleed = false;
  std::optional<std::string> mipFilter;
  bool linear = false;
  bool alphaWeighted = false;
  std::optional<double> alphaCoverage;
  std::optional<std::string> resize;
  bool layers = false;
};

// Adds the options to the convert command; a bad value is a usage error.
void AddTextureOptions(CLI::App& convert, TextureOptionValues& values);

ConversionOptions ResolveTextureOptions(const TextureOptionValues& values);

}  // namespace pelmor::cli
