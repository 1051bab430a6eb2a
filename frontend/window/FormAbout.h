#pragma once
// The About window: title, version, credits, logo and two links.

#include "window/Window.h"

namespace pelmorui {

class FormAbout : public Window {
 public:
  // Loads the window (its load routine runs each time) and shows it modally; returns once
  // it has been closed. Every other window of the thread takes no input meanwhile.
  void ShowModal();
};

}  // namespace pelmorui
