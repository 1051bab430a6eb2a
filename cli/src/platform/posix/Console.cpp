/*
 * Records stop signals in two atomics that the command polls; the handler does nothing else, as
 * little more is allowed inside one.
 */
#include "platform/Console.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace pelmor::cli {
namespace {

std::atomic<int> firstSignal{0};
std::atomic<bool> abandoned{false};

void OnSignal(int signal) {
  int none = 0;
  // Only the first signal finds 0 and is stored; any later one, of whichever kind, sets abandoned.
  if (!firstSignal.compare_exchange_strong(none, signal)) abandoned.store(true);
}

}  // namespace

void CatchInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool Interrupted() { return firstSignal.load() != 0; }
bool Abandoned() { return abandoned.load(); }
// SIGTERM is 15, giving 143; with no signal yet, SIGINT's 130.
int InterruptExitCode() { return 128 + (firstSignal.load() != 0 ? firstSignal.load() : SIGINT); }

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }
bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace pelmor::cli
