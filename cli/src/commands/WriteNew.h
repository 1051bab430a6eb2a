// The house rule for every file the command makes: its folder is created; the input is
// never written over (also through a link, with or without --force); the bytes go to a
// new file beside the target, which is moved into place only once complete; an existing
// file is replaced only when the caller says so (--force).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelmor::cli {

// "" when target may be written from input, otherwise why not; checked before any work.
std::string OutputProblem(const std::string& target, const std::string& input, bool replace);

// "" when written, otherwise why not (the target is then as it was).
std::string WriteNewFile(const std::string& target, const std::string& input, const std::vector<uint8_t>& bytes,
                         bool replace);

}  // namespace pelmor::cli
