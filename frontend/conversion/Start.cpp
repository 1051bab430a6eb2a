#include "conversion/Start.h"

#include "conversion/Text.h"

namespace pelmorui::Start {

Mode ParseArguments(const std::wstring& args) {
  Mode mode;
  auto p = FindIgnoreCase(args, L"/c");
  if (args.empty() || p == std::wstring::npos) return mode;
  mode.commandLine = true;
  // Past the option and the one character after it.
  mode.path = p + 3 <= args.size() ? args.substr(p + 3) : std::wstring();
  return mode;
}

std::wstring ArgumentsOf(const std::wstring& commandLine) {
  size_t i = 0;
  const size_t n = commandLine.size();
  // The program's name: quoted up to the closing quotation mark, otherwise up to a blank.
  if (i < n && commandLine[i] == L'"') {
    ++i;
    while (i < n && commandLine[i] != L'"') ++i;
    if (i < n) ++i;
  }
  while (i < n && commandLine[i] != L' ' && commandLine[i] != L'\t') ++i;
  while (i < n && (commandLine[i] == L' ' || commandLine[i] == L'\t')) ++i;
  return commandLine.substr(i);
}

bool Main(MainWindow& window, const std::wstring& args) {
  Mode mode = ParseArguments(args);
  if (mode.commandLine) {
    window.ConvertFile(mode.path, true);
    window.Unload();
    return false;
  }
  window.Show();
  return true;
}

}  // namespace pelmorui::Start
