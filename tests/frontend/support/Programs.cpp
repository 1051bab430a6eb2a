/*
 * Starts a program from the test's own folder, gathers what it prints through one pipe and hands
 * back its exit code, and reads files or whole folder trees into memory for comparison. RunProgram
 * builds the program's path on BinFolder, and FilesUnder walks a tree with Collect, which reads
 * each file with ReadBytes. A program that cannot be started or does not end is reported as a test
 * failure, not thrown.
 */
#include "support/Programs.h"

#include <gtest/gtest.h>

namespace fetest {

std::wstring BinFolder() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  return path.substr(0, path.rfind(L'\\'));
}

ProgramRun RunProgram(const std::wstring& program, const std::wstring& arguments, DWORD limit) {
  ProgramRun run;
  // The child must inherit the write end, so both pipe handles are made inheritable here and the
  // read end is taken out again below.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    ADD_FAILURE() << "no pipe: " << GetLastError();
    return run;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  const std::wstring exe = BinFolder() + L"\\" + program;
  std::wstring line = L"\"" + exe + L"\" " + arguments;
  BOOL started = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // The child has its own copy by now. Were this one kept open, ReadFile would never see the end
  // of the pipe and the loop below would not finish.
  CloseHandle(writeEnd);
  if (!started) {
    ADD_FAILURE() << "cannot start " << GetLastError();
    CloseHandle(readEnd);
    return run;
  }
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0) run.output.append(buffer, read);
  CloseHandle(readEnd);
  // The output is drained before this wait, since a child writing into a full pipe would block and
  // never exit.
  if (WaitForSingleObject(pi.hProcess, limit) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, 5000);
    ADD_FAILURE() << "the program did not end";
  }
  GetExitCodeProcess(pi.hProcess, &run.exitCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return run;
}

std::optional<std::vector<uint8_t>> ReadBytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  DWORD read = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.insert(bytes.end(), buffer, buffer + read);
  CloseHandle(file);
  return bytes;
}

namespace {
// Keys grow by recursion: a folder Sub holding a.psd yields Sub\a.psd. Folders get no entry of
// their own, and a file that cannot be opened appears with no bytes.
void Collect(const std::wstring& root, const std::wstring& relative,
             std::map<std::wstring, std::vector<uint8_t>>& files) {
  std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = relative.empty() ? name : relative + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Collect(root, path, files);
    else files[path] = ReadBytes(root + L"\\" + path).value_or(std::vector<uint8_t>{});
  } while (FindNextFileW(find, &data));
  FindClose(find);
}
}  // namespace

std::map<std::wstring, std::vector<uint8_t>> FilesUnder(const std::wstring& root) {
  std::map<std::wstring, std::vector<uint8_t>> files;
  Collect(root, L"", files);
  return files;
}

std::wstring WindowsPath(const std::string& path) {
  // Each byte becomes one wide character, so this suits ASCII paths.
  std::wstring wide(path.begin(), path.end());
  if (wide.empty() || wide[0] != L'/') return wide;
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return L"Z:" + wide;
}

}  // namespace fetest
