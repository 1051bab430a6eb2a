// pelmor preview: the levels of a Raw texture as a PNG.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace pelmor::cli {

// Writes the levels of a texture side by side (or one level) as a PNG; 0 on success.
int RunPreview(const std::string& texture, const std::string& png, std::optional<unsigned> level, std::FILE* out,
               std::FILE* err);

}  // namespace pelmor::cli
