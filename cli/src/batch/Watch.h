// pelmor watch: converts each document once it is saved and complete. The folders are
// looked at again whenever the system says something changed in them (platform/
// FolderChanges.h), and at least every half second where it cannot (or with poll); a
// document is converted once its size and time have stayed the same for settle
// milliseconds, so that a file still being written is taken whole, and an editor's save
// through a temporary file and a rename is one save of the document.
#pragma once

#include <cstdio>

#include "batch/ConvertOptions.h"

namespace pelmor::cli {

// Until Ctrl+C; returns 0 then (or 2 when a path is not a folder).
int RunWatch(const ConvertOptions& options, int settleMilliseconds, bool poll, std::FILE* out, std::FILE* err);

}  // namespace pelmor::cli
