#pragma once
// The program's start: command-line conversion with "/c <path>", otherwise the main window.

#include <string>

namespace pelmorui::Start {

// What the start asks of the main window.
class MainWindow {
 public:
  // Converts one file and reports its outcome: in the log, or in hidden mode in a message box.
  virtual void ConvertFile(const std::wstring& path, bool hidden) = 0;
  // Loads the window if needed and shows it, modeless.
  virtual void Show() = 0;
  // Runs the unload (which saves the settings) and destroys the window, if it is loaded.
  virtual void Unload() = 0;

 protected:
  ~MainWindow() = default;
};

struct Mode {
  bool commandLine = false;
  std::wstring path;  // with command line: everything from the third character after "/c"
};

// The "/c" rule: the first "/c" in either case; the path is what follows it and its one
// separating character, untrimmed, quotation marks included.
Mode ParseArguments(const std::wstring& args);

// The arguments part of a process command line: what follows the program's own name and the
// blanks after it.
std::wstring ArgumentsOf(const std::wstring& commandLine);

// Converts the one file of a "/c" command line (the window stays hidden and is unloaded
// again) or shows the window. Returns true when the window is showing.
bool Main(MainWindow& window, const std::wstring& args);

}  // namespace pelmorui::Start
