// Ctrl+C, and whether the standard streams are terminals.
#pragma once

namespace pelmor::cli {

// Ctrl+C asks the command to stop taking new files; a second one ends it at once.
void CatchInterrupt();
bool Interrupted();

bool StderrIsTerminal();
bool StdoutIsTerminal();

}  // namespace pelmor::cli
