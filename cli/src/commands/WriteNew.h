// The house rule for every file the command makes: the bytes go to a new file beside the
// target, which is moved into place only once complete; an existing file is replaced only
// when the caller says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelmor::cli {

// "" when written, otherwise why not (the target is then as it was).
std::string WriteNewFile(const std::string& target, const std::vector<uint8_t>& bytes, bool replace);

}  // namespace pelmor::cli
