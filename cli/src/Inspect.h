// pelmor inspect and pelmor preview.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace pelmor::cli {

// Prints what each texture or document holds (with json, documents as one object per
// line); 0 when every texture is sound and every document's header could be read.
int RunInspect(const std::vector<std::string>& files, bool json, std::FILE* out, std::FILE* err);

// Writes the levels of a texture side by side (or one level) as a PNG; 0 on success.
int RunPreview(const std::string& texture, const std::string& png, std::optional<unsigned> level, std::FILE* out,
               std::FILE* err);

}  // namespace pelmor::cli
