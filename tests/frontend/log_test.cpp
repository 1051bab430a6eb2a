// The status log: escapes and line feeds, names written as they are, the trim.

#include <gtest/gtest.h>

#include "conversion/StatusLog.h"
#include "support/FrontendTest.h"
#include "window/MainForm.h"

using pelmorui::ExpandLogMessage;
using pelmorui::MainForm;

namespace {

TEST(ExpandLogMessage, TurnsEscapesAndLineFeedsIntoLineBreaks) {
  struct Case {
    const wchar_t* message;
    const wchar_t* added;
  } cases[] = {
      {L"", L""},
      {L"x", L"x"},
      {L"Done\\n", L"Done\r\n"},
      {L"ab\\nc", L"ab\r\nc"},
      {L"\\n\\n", L"\r\n\r\n"},
      {L"a\\Nb", L"a\r\nb"},                  // either case
      {L"a\nb", L"a\r\nb"},                   // a line feed breaks the line too
      {L"a\r\nb", L"a\r\r\nb"},               // the CR before it stays in the piece
      {L"a\nb\\nc", L"a\nb\r\nc"},            // while an escape remains, it comes first
      {L"a\\nb\nc", L"a\r\nb\r\nc"},
      {L"C:\\new\\Next", L"C:\r\new\r\next"},  // own texts only ever hold escapes on purpose
      {L"trailing\\", L"trailing\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandLogMessage(c.message), c.added) << c.message;
}

TEST(LogTrimLength, CutsAfterTheFirstLineEndBeyondTheCutPoint) {
  std::wstring log(30000, L'a');
  EXPECT_EQ(pelmorui::LogTrimLength(log), 0u) << "30000 characters stay";
  log.replace(100, 2, L"\r\n");
  log.replace(15000, 2, L"\r\n");  // begins at character 15001
  log += L"b";
  EXPECT_EQ(pelmorui::LogTrimLength(log), 15002u);
  log.replace(15000, 2, L"aa");
  log.replace(14999, 2, L"\r\n");  // begins at character 15000: not beyond it
  EXPECT_EQ(pelmorui::LogTrimLength(log), 0u);
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fetest::EnsureOle();
    fetest::CleanSettings();
    form.Load();
  }
  HWND Log() { return form.Control(MainForm::kTxtStatus); }
  std::wstring Text() { return fetest::TextOf(Log()); }
  void SetText(const std::wstring& text) { SetWindowTextW(Log(), text.c_str()); }
  MainForm form;
};

TEST_F(LogTest, AppendsAtTheEndWhateverTheSelection) {
  SetText(L"first\r\nsecond");
  SendMessageW(Log(), EM_SETSEL, 0, 3);
  form.txtStatus_AddLine(L": Done\\n");
  form.txtStatus_AddLine(L"");
  form.txtStatus_AddLine(L"x");
  EXPECT_EQ(Text(), L"first\r\nsecond: Done\r\nx");
}

TEST_F(LogTest, NamesAreWrittenAsTheyAre) {
  SetText(L"");
  form.txtStatus_AddLine({pelmorui::Say(L"["), pelmorui::Verbatim(L"C:\\new\\Normal\\"), pelmorui::Say(L"]\\n")});
  EXPECT_EQ(Text(), L"[C:\\new\\Normal\\]\r\n");
}

TEST_F(LogTest, TrimsOnlyPastThirtyThousandCharacters) {
  // Lines of 98 characters and CR LF: a line end begins at every hundredth character.
  std::wstring line(98, L'a');
  line += L"\r\n";
  std::wstring log;
  while (log.size() < 30000) log += line;
  ASSERT_EQ(log.size(), 30000u);

  SetText(log);
  form.txtStatus_AddLine(L"x");
  EXPECT_EQ(Text(), log + L"x") << "30000 characters are not trimmed";

  // Now 30001: everything up to the first line end beyond character 15000 goes.
  form.txtStatus_AddLine(L"y\\n");
  std::wstring expected = (log + L"x").substr(15100) + L"y\r\n";
  EXPECT_EQ(Text(), expected);
  EXPECT_EQ(Text().substr(0, 98), line.substr(0, 98)) << "the log starts with a whole line";
}

TEST_F(LogTest, NoLineEndBeyondTheCutPointMeansNoTrim) {
  // Words, no line ends: the box wraps them quickly.
  std::wstring log = L"short\r\n";
  while (log.size() < 30500) log += L"word ";
  SetText(log);
  form.txtStatus_AddLine(L"m\\n");
  EXPECT_EQ(Text(), log + L"m\r\n");
}

TEST_F(LogTest, HoldsMoreThanTheEditControlsDefaultLimit) {
  // One message of 40000 characters in lines of 100 (the box wraps one long word slowly).
  std::wstring big;
  while (big.size() < 40000) big += std::wstring(98, L'q') + L"\\n";
  form.txtStatus_AddLine(big);
  EXPECT_EQ(Text().size(), std::wstring(L"PelmorUI v1.00.0001 started.\r\n\r\n").size() + big.size());
}

}  // namespace
