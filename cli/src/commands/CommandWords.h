// The first word of a command line: a subcommand, an option of convert, or a path. A
// mistyped subcommand must not be taken for a path and convert something else.
#pragma once

#include <string>
#include <vector>

namespace pelmor::cli {

// The subcommand nearest to word by edit distance (ignoring case), "" when none is near.
std::string NearestCommand(const std::string& word, const std::vector<std::string>& commands);

}  // namespace pelmor::cli
