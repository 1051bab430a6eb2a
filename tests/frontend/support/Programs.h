#pragma once
// The build's programs as the window tests run them (PelmorUI.exe, pelmor.exe), and the files
// they write, read back whole.

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fetest {

// The folder of the running test program, which holds the build's programs and Pelmor.dll.
std::wstring BinFolder();

struct ProgramRun {
  DWORD exitCode = STILL_ACTIVE;
  std::string output;  // standard output and standard error together
};

// Runs a program of the bin folder with the arguments (as one command line) and waits for
// it; a program still running after the time is ended and fails the test.
ProgramRun RunProgram(const std::wstring& program, const std::wstring& arguments, DWORD limit = 120000);

std::optional<std::vector<uint8_t>> ReadBytes(const std::wstring& path);

// Every file under root, by its path relative to root, with its bytes.
std::map<std::wstring, std::vector<uint8_t>> FilesUnder(const std::wstring& root);

// A path of the machine's own file system ("/tmp/x") as Wine names it ("Z:\tmp\x"); a
// Windows path is given back as it is.
std::wstring WindowsPath(const std::string& path);

}  // namespace fetest
