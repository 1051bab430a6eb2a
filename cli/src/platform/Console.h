// Ctrl+C and the signals that ask a command to stop, and whether the standard streams are
// terminals.
#pragma once

namespace pelmor::cli {

// Ctrl+C (SIGINT), SIGTERM and SIGHUP ask the command to stop taking new files; a second
// one asks it to give up the files under way too (Abandoned), which it does once it has
// removed their temporary files.
void CatchInterrupt();
bool Interrupted();
bool Abandoned();
// The exit code after the signal that stopped the run, as shells report a command ended
// by it: 130 Ctrl+C, 143 SIGTERM, 129 SIGHUP.
int InterruptExitCode();

bool StderrIsTerminal();
bool StdoutIsTerminal();

}  // namespace pelmor::cli
