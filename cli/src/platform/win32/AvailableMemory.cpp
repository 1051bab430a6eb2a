/*
 * Reports the smaller of free physical memory and free address space in bytes, or 0 when the query
 * fails.
 */
#include "platform/AvailableMemory.h"

#include <windows.h>

#include <algorithm>

namespace pelmor::cli {

uint64_t AvailableMemory() {
  MEMORYSTATUSEX status{};
  // The call fails unless the size is set first.
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return std::min<uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
}

}  // namespace pelmor::cli
