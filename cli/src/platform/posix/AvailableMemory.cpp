/*
 * Takes the smaller of two limits: the memory the system can still give and the address space left
 * to this process. Both are read afresh on every call.
 */
#include "platform/AvailableMemory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

namespace pelmor::cli {
namespace {

uint64_t AvailablePhysical() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  // Reads a key and a number per line and skips the rest, such as "kB". Without a MemAvailable
  // line, sysconf's count of free pages is used.
  while (meminfo >> key >> kib) {
    if (key == "MemAvailable:") return kib * 1024;
    meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) : 0;
}

uint64_t AddressSpaceLeft() {
  // The maximum stands for "no limit"; a 32-bit process starts from 3 GiB.
  uint64_t limit = sizeof(void*) == 4 ? uint64_t{3} << 30 : std::numeric_limits<uint64_t>::max();
  rlimit as{};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) limit = std::min<uint64_t>(limit, as.rlim_cur);
  if (limit == std::numeric_limits<uint64_t>::max()) return limit;
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  // The first field of statm is the whole virtual size, in pages.
  statm >> pages;
  const uint64_t used = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return used < limit ? limit - used : 0;
}

}  // namespace

uint64_t AvailableMemory() { return std::min(AvailablePhysical(), AddressSpaceLeft()); }

}  // namespace pelmor::cli
