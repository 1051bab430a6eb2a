#include "window/ShellIntegration.h"

namespace pelmorui {

void InstallShellVerb() {}

void RemoveShellVerb() {}

}  // namespace pelmorui
