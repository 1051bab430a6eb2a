// --exclude patterns: '*' any run of characters within one name, '?' one character, '**'
// any run across folders ("old/**", "**/draft-*"). A pattern without a '/' is matched
// against the file name alone, as fd and ripgrep take it.
#pragma once

#include <string>
#include <vector>

namespace pelmor::cli {

// Whether relative (a path below the folder given, '/' or this system's separator between
// names) matches pattern; on Windows, ignoring the case of ASCII letters.
bool GlobMatches(const std::string& pattern, const std::string& relative);

bool AnyGlobMatches(const std::vector<std::string>& patterns, const std::string& relative);

}  // namespace pelmor::cli
