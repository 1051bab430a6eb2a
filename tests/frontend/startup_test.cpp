// The start: the "/c" rule, and PelmorUI.exe itself in both of its modes.

#include <gtest/gtest.h>

#include "conversion/Start.h"
#include "support/FrontendTest.h"

using pelmorui::Start::ArgumentsOf;
using pelmorui::Start::ParseArguments;

namespace {

// The switch may be in either case and may follow other text. One character after it is dropped
// and the rest is kept unchanged, with quotation marks, inner spaces and trailing blanks. Without
// the switch the path stays empty, even when the arguments name a file.
TEST(ParseArguments, TheSwitchRule) {
  struct Case {
    const wchar_t* args;
    bool commandLine;
    const wchar_t* path;
  } cases[] = {
      {L"/c C:\\art\\a.psd", true, L"C:\\art\\a.psd"},
      {L"/C C:\\art\\a.psd", true, L"C:\\art\\a.psd"},
      {L"/cC:\\art\\a.psd", true, L":\\art\\a.psd"},  // the character after the switch is skipped
      {L"junk /c C:\\a.psd", true, L"C:\\a.psd"},
      {L"/c \"C:\\a b.psd\"", true, L"\"C:\\a b.psd\""},
      {L"/c C:\\my art\\a b.psd ", true, L"C:\\my art\\a b.psd "},
      {L"/c", true, L""},
      {L"/c ", true, L""},
      {L"", false, L""},
      {L"C:\\a.psd", false, L""},
      {L"-c C:\\a.psd", false, L""},
  };
  for (const Case& c : cases) {
    auto mode = ParseArguments(c.args);
    EXPECT_EQ(mode.commandLine, c.commandLine) << c.args;
    EXPECT_EQ(mode.path, c.path) << c.args;
  }
}

// A quoted program name ends at its closing quote, so the space in "Program Files" does not split
// it; an unquoted one ends at the first blank.
TEST(ArgumentsOf, SkipsTheProgramNameAndTheBlanksAfterIt) {
  EXPECT_EQ(ArgumentsOf(L"\"C:\\Program Files\\PelmorUI.exe\" /c C:\\a b.psd"), L"/c C:\\a b.psd");
  EXPECT_EQ(ArgumentsOf(L"PelmorUI.exe   /c x"), L"/c x");
  EXPECT_EQ(ArgumentsOf(L"PelmorUI.exe"), L"");
  EXPECT_EQ(ArgumentsOf(L"\"C:\\x\\PelmorUI.exe\""), L"");
}

// PelmorUI.exe started as a separate program; its message boxes are answered as they come.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fetest::EnsureOle();
    fetest::CleanSettings();
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The program is expected in the same folder as the test executable, so the file name is cut
    // off at the last backslash.
    bin_ = path;
    bin_ = bin_.substr(0, bin_.rfind(L'\\'));
  }

  struct Run {
    // The initial value differs from 0, so a run that never started cannot pass for a successful
    // exit.
    DWORD exitCode = STILL_ACTIVE;
    std::vector<fetest::SeenBox> boxes;
    bool sawWindow = false;
  };

  // Runs the program to its end and reports what it showed. Arguments are appended as given, so a
  // test decides about quotation marks itself. A program still running after the limit is a
  // failure and is ended with code 99.
  Run Start(const std::wstring& program, const std::wstring& args, DWORD limit = 60000) {
    // CreateProcessW may write to the command line it is given, so this has to be a modifiable
    // string.
    std::wstring commandLine = L"\"" + program + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    Run run;
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
      ADD_FAILURE() << "cannot start " << GetLastError();
      return run;
    }
    {
      // The answerer must be alive during the wait, since an unanswered modal box would hold the
      // program until the limit. The process handle stays open past this block, so the watched id
      // cannot pass to another process meanwhile.
      fetest::BoxAnswerer boxes(pi.dwProcessId);
      if (WaitForSingleObject(pi.hProcess, limit) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the program did not end";
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
      }
      run.boxes = boxes.Boxes();
      run.sawWindow = boxes.OtherVisibleWindows() > 0;
    }
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return run;
  }

  std::wstring Program() const { return bin_ + L"\\PelmorUI.exe"; }
  std::wstring bin_;
  fetest::TempDir dir;
};

// The path holds spaces but goes in without quotation marks, because everything after the switch
// counts as one path.
TEST_F(ProgramTest, GoodFileIsConvertedWithoutAWindow) {
  std::wstring psd = dir.WriteFile(L"my art\\good one.psd", fetest::Psd(8, 4));
  Run run = Start(Program(), L"/c " + psd);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_FALSE(run.sawWindow);
  EXPECT_TRUE(fetest::FileExists(dir / L"my art\\good one.raw"));
  // "Done" went to the hidden log, which loaded the window: settings read and written back.
  EXPECT_EQ(fetest::StoredSetting(L"Recurse"), L"1");
}

TEST_F(ProgramTest, RefusedFileShowsOneBoxAndTouchesNoSettings) {
  std::wstring bad = dir.WriteText(L"bad.psd", "this is plainly not a document");
  Run run = Start(Program(), L"/C " + bad);
  // The checks below index the first box, so a wrong count has to stop the test here.
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, L"Error: not a PSD file");
  EXPECT_EQ(run.boxes[0].caption, L"PelmorUI");
  EXPECT_EQ(run.boxes[0].buttons, 1);
  EXPECT_FALSE(run.boxes[0].hasIcon);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(fetest::StoredSettingNames().empty()) << "the window was never loaded";

  // Quotation marks stay part of the path, which then names no file.
  run = Start(Program(), L"/c \"" + bad + L"\"");
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text.rfind(L"Error: ", 0), 0u) << run.boxes[0].text;
  // A different message shows that the quoted path failed before any content was judged.
  EXPECT_NE(run.boxes[0].text, L"Error: not a PSD file");
}

// The executable is copied by itself into an empty folder, so nothing that normally lies beside it
// can be found there.
TEST_F(ProgramTest, MissingLibraryShowsNothing) {
  std::wstring alone = dir.MakeFolder(L"alone");
  ASSERT_TRUE(CopyFileW(Program().c_str(), (alone + L"\\PelmorUI.exe").c_str(), FALSE));
  std::wstring psd = dir.WriteFile(L"good.psd", fetest::Psd(2, 2));
  Run run = Start(alone + L"\\PelmorUI.exe", L"/c " + psd);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_FALSE(run.sawWindow);
  EXPECT_FALSE(fetest::FileExists(dir / L"good.raw"));
  // The "error - " line went to the hidden log, so the settings were written back.
  EXPECT_EQ(fetest::StoredSetting(L"Shell"), L"False");
}

TEST_F(ProgramTest, WithoutTheSwitchTheWindowOpensAndClosingEndsTheProgram) {
  std::wstring commandLine = L"\"" + Program() + L"\" something else";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(Program().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &pi));
  // Being idle does not guarantee a visible window, so the loop below goes on looking, up to 400
  // times 50 ms, or 20 seconds.
  WaitForInputIdle(pi.hProcess, 20000);
  HWND window = nullptr;
  for (int i = 0; i < 400 && window == nullptr; ++i) {
    HWND candidate = FindWindowW(L"PelmorUI.MainForm", nullptr);
    DWORD pid = 0;
    if (candidate != nullptr) GetWindowThreadProcessId(candidate, &pid);
    // The class name could match a window of another running copy, so the owner is compared too.
    // With no candidate pid stays 0, which never equals the started process.
    if (pid == pi.dwProcessId && IsWindowVisible(candidate)) window = candidate;
    else Sleep(50);
  }
  ASSERT_NE(window, nullptr) << "no window";
  EXPECT_EQ(fetest::TextOf(window), L" PelmorUI");
  // Posting returns at once, so the time limit on the next wait covers the whole shutdown.
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  // A zero timeout only asks whether the process is still running, so a program that hangs is not
  // left behind.
  if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(fetest::StoredSetting(L"Recurse"), L"1") << "closing saved the settings";
}

}  // namespace
