#pragma once
// The program's start: command-line conversion with "/c <path>", otherwise the main window.

#include <string>

namespace pelmorui {

class MainForm;

namespace Start {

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
bool Main(MainForm& form, const std::wstring& args);

}  // namespace Start
}  // namespace pelmorui
