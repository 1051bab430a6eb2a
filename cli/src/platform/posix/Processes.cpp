/*
 * Identifies this process and tests whether another still exists.
 */
#include "platform/Processes.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace pelmor::cli {

uint32_t OwnProcessId() { return static_cast<uint32_t>(getpid()); }

bool ProcessRuns(uint32_t id) {
  // To kill, 0 and negative ids mean process groups, so they never reach it.
  if (id == 0 || id > 0x7FFFFFFFu) return false;
  // Signal 0 only checks; a refusal such as EPERM still proves the process exists.
  return kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

}  // namespace pelmor::cli
