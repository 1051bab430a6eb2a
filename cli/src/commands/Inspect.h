// pelmor inspect: what a Raw texture or a document holds.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace pelmor::cli {

// Prints what each texture or document holds (with json, one object per line); 0 when
// every texture is sound and every document's header could be read, 1 otherwise.
int RunInspect(const std::vector<std::string>& files, bool json, std::FILE* out, std::FILE* err);

}  // namespace pelmor::cli
