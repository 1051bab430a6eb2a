// The converter's temporary files (~pelmor-<process>-<thread>-<n>.tmp, beside each
// texture) in the folders a run writes to: those of a run that was killed are removed by
// the next, and a run given up removes its own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch/Jobs.h"

namespace pelmor::cli {

// The folders the jobs' textures go to, each once.
std::vector<std::string> TextureFolders(const std::vector<Job>& jobs);

// Removes from each folder the temporary files of processes that no longer run; returns
// how many were removed.
size_t RemoveLeftovers(const std::vector<std::string>& folders);

// Removes this process's own temporary files from each folder.
void RemoveOwnTemporaryFiles(const std::vector<std::string>& folders);

// The process a temporary file's name names; false for a name of another form.
bool TemporaryFileProcess(const std::string& name, uint32_t& process);

}  // namespace pelmor::cli
