/*
 * Turns Ctrl+C and Ctrl+Break into two flags for the program to poll, once CatchInterrupt has
 * installed the handler.
 */
#include "platform/Console.h"

#include <windows.h>
#include <io.h>

#include <atomic>
#include <cstdio>

namespace pelmor::cli {
namespace {

std::atomic<bool> interrupted{false};
std::atomic<bool> abandoned{false};

BOOL WINAPI OnControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  // exchange returns the old value: the first press finds false, the second finds true and sets
  // abandoned. The handler runs on a thread of its own, hence the atomics.
  if (interrupted.exchange(true)) abandoned.store(true);
  return TRUE;
}

}  // namespace

void CatchInterrupt() { SetConsoleCtrlHandler(OnControl, TRUE); }

bool Interrupted() { return interrupted.load(); }
bool Abandoned() { return abandoned.load(); }
int InterruptExitCode() { return 130; }

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

}  // namespace pelmor::cli
