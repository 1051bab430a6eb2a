// File names as the command takes paths apart, joins and compares them. A separator is
// this platform's (platform/FileSystem.h): '/' on POSIX, '\' and '/' on Windows.
#pragma once

#include <string>

namespace pelmor::cli {

// The part after the last separator: the whole path when it has none.
std::string FileName(const std::string& path);

// The part before the last separator: "" when it has none.
std::string FolderOf(const std::string& path);

// folder and name with one separator between them.
std::string JoinPath(const std::string& folder, const std::string& name);

// A..Z as a..z, every other byte as it is.
char LowerAscii(char c);
std::string LowerAscii(std::string text);

}  // namespace pelmor::cli
