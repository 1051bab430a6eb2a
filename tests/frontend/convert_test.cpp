// ConvertFile: the result table, the counters, hidden mode and the library binding.

#include <gtest/gtest.h>

#include "conversion/ConvertFile.h"
#include "conversion/ConverterLibrary.h"
#include "support/FrontendTest.h"
#include "window/MainForm.h"

using pelmorui::MainForm;

namespace {

// Checks single conversions: ConvertFile is called on the form directly, with false for logged
// mode and true for hidden mode, and the log text, counters and message boxes are compared.
// SetConverter puts a test's own library object in place of the usual one; those tests unload the
// form and clear the pointer before the object goes out of scope. BinFolder returns the folder of
// the running test program, without a trailing backslash, which is where the late library is
// copied to and deleted from.
std::wstring BinFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.rfind(L'\\'));
}

// A code without a text of its own is shown as a number. 1 lies between known codes, and INT32_MIN
// has no positive counterpart in 32 bits, so formatting it by negation would overflow.
TEST(ResultMessage, TableAndUnknownCodes) {
  struct Case {
    int32_t code;
    const wchar_t* text;
  } cases[] = {
      {-3, L"image must be a multiple of 2 in both directions"},
      {-2, L"must be an 8-bit per channel RGB or RGBA file"},
      {-1, L"not a PSD file"},
      {2, L"file not found"},
      {5, L"unknown result = 5"},
      {-7, L"unknown result = -7"},
      {1, L"unknown result = 1"},
      {INT32_MIN, L"unknown result = -2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(pelmorui::ResultMessage(c.code), c.text) << c.code;
}

class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fetest::EnsureOle();
    fetest::CleanSettings();
  }
  // The log after the start line.
  std::wstring Logged() {
    std::wstring text = fetest::TextOf(form.Control(MainForm::kTxtStatus));
    const std::wstring start = L"PelmorUI v1.00.0001 started.\r\n\r\n";
    // Searching from position 0 backwards tests the prefix alone. A log without the start line,
    // such as one a test has emptied, comes back whole.
    return text.rfind(start, 0) == 0 ? text.substr(start.size()) : text;
  }
  MainForm form;
  fetest::TempDir dir;
};

TEST_F(ConvertTest, LogModeReportsEachOutcomeOnTheOpenLine) {
  // Psd(3, 4) has one odd side, which is enough for the refusal. Each refusal counts one error and
  // no conversion.
  struct Case {
    const wchar_t* name;
    std::vector<uint8_t> bytes;
    const wchar_t* logged;
    int converted, errors;
  } cases[] = {
      {L"good.psd", fetest::Psd(4, 8), L"Done\r\n", 1, 0},
      {L"odd.psd", fetest::Psd(3, 4), L"image must be a multiple of 2 in both directions\r\n", 0, 1},
      {L"text.psd", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ' ', 't', 'h', 'i', 's', ' ', 'i', 's',
                     ' ', 'n', 'o', 't', ' ', 'a', ' ', 'P', 'S', 'D'}, L"not a PSD file\r\n", 0, 1},
  };
  form.Load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring path = dir.WriteFile(c.name, c.bytes);
    SetWindowTextW(form.Control(MainForm::kTxtStatus), L"");
    form.ConvertedCount = 0;
    form.ErrorCount = 0;
    // Leaves the line open, so the outcome lands behind it and ConvertFile supplies the line
    // break: "file: " becomes "file: Done" and a new line.
    form.txtStatus_AddLine(L"file: ");
    form.ConvertFile(path, false);
    EXPECT_EQ(fetest::TextOf(form.Control(MainForm::kTxtStatus)), std::wstring(L"file: ") + c.logged);
    EXPECT_EQ(form.ConvertedCount, c.converted);
    EXPECT_EQ(form.ErrorCount, c.errors);
  }
  EXPECT_TRUE(fetest::FileExists(dir / L"good.raw"));
  EXPECT_TRUE(fetest::FileExists(dir / L"good.gas"));

  SetWindowTextW(form.Control(MainForm::kTxtStatus), L"");
  form.ConvertFile(dir / L"absent.psd", false);
  EXPECT_EQ(fetest::TextOf(form.Control(MainForm::kTxtStatus)), L"file not found\r\n");
}

TEST_F(ConvertTest, CountersStopAt32767) {
  std::wstring good = dir.WriteFile(L"good.psd", fetest::Psd(2, 2));
  std::wstring bad = dir.WriteText(L"bad.psd", "not a document at all, just text");
  form.Load();
  // The largest signed 16-bit value. One more success and one more refusal must leave both
  // counters there instead of wrapping to a negative number.
  form.ConvertedCount = 32767;
  form.ErrorCount = 32767;
  form.ConvertFile(good, false);
  form.ConvertFile(bad, false);
  EXPECT_EQ(form.ConvertedCount, 32767);
  EXPECT_EQ(form.ErrorCount, 32767);
  EXPECT_EQ(Logged(), L"Done\r\nnot a PSD file\r\n") << "the outcome is still reported";
}

TEST_F(ConvertTest, HiddenRefusalShowsOneBoxAndLeavesTheWindowUnloaded) {
  std::wstring bad = dir.WriteText(L"bad.psd", "not a document at all, just text");
  // Has to exist before the call, since a message box holds up ConvertFile until it is answered.
  fetest::BoxAnswerer boxes;
  form.ConvertFile(bad, true);
  auto seen = boxes.Boxes();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, L"Error: not a PSD file");
  EXPECT_EQ(seen[0].caption, L"PelmorUI");
  EXPECT_EQ(seen[0].buttons, 1);
  EXPECT_FALSE(seen[0].hasIcon);
  EXPECT_EQ(form.ErrorCount, 1);
  EXPECT_FALSE(form.IsLoaded()) << "nothing was written to the log";
}

// The form is not loaded beforehand; writing the outcome to the log is what loads it, and it must
// stay invisible.
TEST_F(ConvertTest, HiddenSuccessLoadsTheWindowUnseenForTheLog) {
  std::wstring good = dir.WriteFile(L"good.psd", fetest::Psd(2, 2));
  fetest::BoxAnswerer boxes;
  form.ConvertFile(good, true);
  EXPECT_TRUE(boxes.Boxes().empty());
  ASSERT_TRUE(form.IsLoaded());
  EXPECT_FALSE(IsWindowVisible(form.hwnd()));
  EXPECT_EQ(Logged(), L"Done\r\n");
}

TEST_F(ConvertTest, MissingLibraryFailsEachCallUntilItAppears) {
  const std::wstring copy = BinFolder() + L"\\PelmorLate.dll";
  // Removes a copy left by an interrupted run, which would let the first calls succeed.
  DeleteFileW(copy.c_str());
  std::wstring good = dir.WriteFile(L"good.psd", fetest::Psd(2, 2));
  {
    // The inner block ends this object before the copy is deleted, because Windows refuses to
    // delete a DLL that is still loaded.
    pelmorui::ConverterLibrary late("PelmorLate.dll");
    form.SetConverter(&late);
    form.Load();
    fetest::BoxAnswerer boxes;
    form.ConvertFile(good, true);  // hidden mode too: a line, no box
    form.ConvertFile(good, false);
    EXPECT_TRUE(boxes.Boxes().empty());
    auto lines = fetest::LinesOf(Logged());
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
      EXPECT_EQ(line.rfind(L"error - ", 0), 0u) << line;
      EXPECT_NE(line.find(L"PelmorLate.dll"), std::wstring::npos) << line;
    }
    // A library that cannot be loaded says nothing about the document, so neither counter moves.
    EXPECT_EQ(form.ConvertedCount, 0);
    EXPECT_EQ(form.ErrorCount, 0);
    EXPECT_FALSE(late.IsBound());

    // The same library object is used again once the file exists: a failed binding must not be
    // remembered, and the next call has to try anew.
    ASSERT_TRUE(CopyFileW((BinFolder() + L"\\Pelmor.dll").c_str(), copy.c_str(), FALSE));
    form.ConvertFile(good, false);
    EXPECT_TRUE(late.IsBound());
    EXPECT_EQ(fetest::LinesOf(Logged()).back(), L"Done");
    EXPECT_EQ(form.ConvertedCount, 1);
    // form is a fixture member and outlives late, so it must let go of it here.
    form.Unload();
    form.SetConverter(nullptr);
  }
  DeleteFileW(copy.c_str());
}

TEST_F(ConvertTest, LibraryWithoutTheExportFailsTheCall) {
  // Any DLL without the export: the system's own.
  pelmorui::ConverterLibrary wrong("version.dll");
  form.SetConverter(&wrong);
  form.Load();
  // The file is never written. The call fails on looking up the export, and the log must name that
  // export, not a missing file.
  form.ConvertFile(dir / L"x.psd", false);
  std::wstring logged = Logged();
  EXPECT_EQ(logged.rfind(L"error - ", 0), 0u) << logged;
  EXPECT_NE(logged.find(L"_ConvertPelmor@8"), std::wstring::npos) << logged;
  form.Unload();
  form.SetConverter(nullptr);
}

}  // namespace
