#include "Command.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "TestFiles.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace pelmor_cli_test {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  std::string clean;
  for (char c : text)
    if (c != '\r') clean += c;
  return clean;
}

std::string Quoted(const std::string& text) {
  std::string q(1, '"');
  q += text;
  q += '"';
  return q;
}

}  // namespace

std::string ProgramFolder() {
#if defined(_WIN32)
  char path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
#else
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
#endif
  std::string p(path, n > 0 ? static_cast<size_t>(n) : 0);
  return p.substr(0, p.find_last_of("\\/") + 1);
}

Outcome RunPelmor(const std::vector<std::string>& args) {
  pelmor_test::TempDir capture;
  const std::string outPath = capture / "out.txt";
  const std::string errPath = capture / "err.txt";
#if defined(_WIN32)
  std::string command = Quoted(ProgramFolder() + "pelmor.exe");
#else
  std::string command = Quoted(ProgramFolder() + "pelmor");
#endif
  for (const std::string& a : args) command.append(1, ' ').append(Quoted(a));
  const std::string inPath = capture / "in.txt";
  std::ofstream(inPath).close();  // an empty standard input
  command.append(" <").append(Quoted(inPath)).append(" >").append(Quoted(outPath)).append(" 2>").append(Quoted(errPath));
#if defined(_WIN32)
  // cmd drops the outer pair of quotes when the line begins with one. It says 9009 when it
  // could not start the program, which a busy 64-bit Wine does now and then; pelmor never
  // ends with that code, so the program is started again.
  int status = std::system(Quoted(command).c_str());
  for (int attempt = 1; status == 9009 && attempt < 4; ++attempt) {
    Sleep(200);
    status = std::system(Quoted(command).c_str());
  }
  Outcome o;
  o.exitCode = status;
#else
  const int status = std::system(command.c_str());
  Outcome o;
  o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  o.out = ReadText(outPath);
  o.err = ReadText(errPath);
  return o;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  static const std::regex summaryTime("^((Processing Complete|Interrupted): .*) in [0-9][0-9 .mins]* s$");
  for (std::string line; std::getline(s, line);) lines.push_back(std::regex_replace(line, summaryTime, "$1"));
  return lines;
}

}  // namespace pelmor_cli_test
