#pragma once
// The Explorer verb "Convert To DS Raw" for PSD files. Every failure is silent.

namespace pelmorui {

// Registers the verb so that it starts this program with "/c" and the file's path.
void InstallShellVerb();

// Removes the verb wherever InstallShellVerb may have put it.
void RemoveShellVerb();

}  // namespace pelmorui
