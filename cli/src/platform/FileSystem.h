// Folder listings, file facts and the spelling of names on this system. Paths are narrow
// strings as the converter takes them (the ANSI code page on Windows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelmor::cli {

struct FolderListing {
  std::vector<std::string> files;    // names of regular files (links to files included)
  std::vector<std::string> folders;  // names of real sub-folders (links to folders are not followed)
  bool ok = false;
  std::string error;                 // the system's description when !ok
};

FolderListing ListFolder(const std::string& folder);

enum class PathKind { Missing, File, Folder, Other };
PathKind KindOf(const std::string& path);

// Whether the two paths name one file (through a link, another spelling, a hard link);
// false when either cannot be examined.
bool SameFile(const std::string& a, const std::string& b);

// The size of a file in bytes; false when it cannot be examined.
bool FileSize(const std::string& path, uint64_t& size);

// Last modification time in a platform unit, comparable between files; false when the
// file cannot be examined.
bool ModificationTime(const std::string& path, int64_t& time);

// Where the shell leaves wildcards to the program (cmd.exe), each argument holding '*' or
// '?' in its file name becomes the names it matches, sorted, as a POSIX shell expands it
// (names beginning with '.' only for a pattern that does; the argument as it is when none
// matches). Elsewhere the shell has done it: the arguments stay as they are.
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments);

// The preferred separator when joining a folder and a name.
char PathSeparator();
bool IsSeparator(char c);

// The path spelt so that two names of one file are equal: Windows ignores the case of
// ASCII letters, POSIX takes names as they are.
std::string NameKey(std::string path);

}  // namespace pelmor::cli
