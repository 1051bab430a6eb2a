// What the command needs from the system: folder listings, file facts, error texts,
// and whether a stream is a terminal. Paths are narrow strings as the converter takes
// them (the ANSI code page on Windows).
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

// Last modification time in a platform unit, comparable between files; false when the
// file cannot be examined.
bool ModificationTime(const std::string& path, int64_t& time);

// The system's own description of a Windows system error code ("" when it has none).
std::string SystemErrorText(uint32_t code);

// Ctrl+C asks the command to stop taking new files; a second one ends it at once.
void CatchInterrupt();
bool Interrupted();

bool StderrIsTerminal();
bool StdoutIsTerminal();

// The preferred separator when joining a folder and a name.
char PathSeparator();
bool IsSeparator(char c);

}  // namespace pelmor::cli
