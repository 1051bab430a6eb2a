/*
 * Tells whether a process id belongs to a running process; when in doubt, the answer is yes.
 */
#include "platform/Processes.h"

#include <windows.h>

namespace pelmor::cli {

uint32_t OwnProcessId() { return GetCurrentProcessId(); }

bool ProcessRuns(uint32_t id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  // Access denied proves that the process exists; an unused id gives another error.
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const BOOL known = GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return !known || code == STILL_ACTIVE;
}

}  // namespace pelmor::cli
