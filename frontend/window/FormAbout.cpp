#include "window/FormAbout.h"

namespace pelmorui {

void FormAbout::ShowModal() {}

}  // namespace pelmorui
