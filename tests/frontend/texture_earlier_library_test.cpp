// An earlier Pelmor.dll, which has _ConvertPelmor@8 and no options entry: "Texture Options..."
// is greyed, saved options are not in force, and the window, its batches, drops and "/c"
// convert and log exactly as without options. The earlier library is PelmorEarlier.dll of
// this build; PELMOR_EARLIER_DLL may name another one (such as a release's own Pelmor.dll),
// which is then tried as well.

#include <gtest/gtest.h>

#include <cstdlib>

#include "conversion/ConverterLibrary.h"
#include "support/FrontendTest.h"
#include "support/Programs.h"
#include "support/TextureDialog.h"
#include "window/MainForm.h"

using pelmorui::MainForm;

namespace {

// The library files to try, each copied beside the tests under a name of its own.
std::vector<std::string> EarlierLibraries() {
  std::vector<std::string> names = {"PelmorEarlier.dll"};
  if (const char* given = std::getenv("PELMOR_EARLIER_DLL"); given != nullptr && *given != '\0') {
    const std::wstring copy = fetest::BinFolder() + L"\\PelmorEarlierGiven.dll";
    if (CopyFileW(fetest::WindowsPath(given).c_str(), copy.c_str(), FALSE)) names.push_back("PelmorEarlierGiven.dll");
    else ADD_FAILURE() << "cannot copy " << given << ": " << GetLastError();
  }
  return names;
}

void StoreEveryOption() {
  fetest::CleanSettings();
  for (const auto& [name, text] : std::vector<std::pair<std::wstring, std::wstring>>{
           {L"Unmatte", L"1"}, {L"Bleed", L"1"}, {L"MipFilter", L"kaiser"}, {L"Linear", L"1"}, {L"AlphaWeighted", L"1"},
           {L"AlphaCoverage", L"0.5"}, {L"Resize", L"up"}, {L"AllKinds", L"1"}})
    fetest::StoreSetting(name, text);
}

// Whether the Options menu, as it opens, offers "Texture Options...".
bool TextureItemOffered(MainForm& form) {
  HMENU options = GetSubMenu(form.Menu(), 1);
  SendMessageW(form.hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(options), MAKELPARAM(1, FALSE));
  return (GetMenuState(options, MainForm::kMnuTextureOptions, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
}

// What ConvertPelmor alone makes of the document: pelmor convert --strict, without options.
std::vector<uint8_t> DefaultTexture(const std::vector<uint8_t>& document) {
  fetest::TempDir dir;
  std::wstring path = dir.WriteFile(L"d.psd", document);
  fetest::RunProgram(L"pelmor.exe", L"convert -q --strict \"" + path + L"\"");
  return fetest::ReadBytes(dir / L"d.raw").value_or(std::vector<uint8_t>{});
}

class EarlierLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fetest::EnsureOle();
    StoreEveryOption();
  }
  void TearDown() override { fetest::CleanSettings(); }
};

TEST_F(EarlierLibraryTest, TheWindowGreysTheItemAndConvertsWithoutOptions) {
  const std::vector<uint8_t> document = fetest::Psd(16, 8, 4);
  const std::vector<uint8_t> expected = DefaultTexture(document);
  ASSERT_FALSE(expected.empty());
  for (const std::string& name : EarlierLibraries()) {
    SCOPED_TRACE(name);
    pelmorui::ConverterLibrary earlier(name);
    MainForm form;
    form.SetConverter(&earlier);
    form.Show();
    EXPECT_EQ(fetest::TextOf(form.hwnd()), L" PelmorUI") << "the saved options are not in force";
    EXPECT_FALSE(TextureItemOffered(form));
    EXPECT_TRUE(earlier.IsBound()) << "the library was looked at for its entry";

    fetest::TempDir dir;
    dir.WriteFile(L"t\\a.psd", document);
    dir.WriteFile(L"t\\b.png", {0x89, 'P', 'N', 'G'});
    dir.WriteText(L"t\\c.psd.txt", "text");
    const std::wstring root = dir / L"t";
    HWND combo = form.Control(MainForm::kLstFolders);
    SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(root.c_str()));
    fetest::SelectEntry(combo, 0);
    SetWindowTextW(form.Control(MainForm::kTxtStatus), L"");
    fetest::Click(form.Control(MainForm::kBtnConvert));
    EXPECT_EQ(fetest::LinesOf(fetest::TextOf(form.Control(MainForm::kTxtStatus))),
              (std::vector<std::wstring>{L"[" + root + L"]", L"  a.psd: Done", L"  c.psd.txt: not a PSD file",
                                         L"Processing Complete: 1 converted, 1 errors", L""}));
    EXPECT_EQ(fetest::ReadBytes(root + L"\\a.raw"), expected);

    SetWindowTextW(form.Control(MainForm::kTxtStatus), L"");
    IDataObject* data = fetest::NewFileListData({root + L"\\b.png"});
    fetest::DragAndDrop(form.hwnd(), data, DROPEFFECT_COPY);
    data->Release();
    EXPECT_EQ(fetest::LinesOf(fetest::TextOf(form.Control(MainForm::kTxtStatus))),
              (std::vector<std::wstring>{L"Processing Dropped Files:",
                                         L"  " + root + L"\\b.png: error, can only process .psd files",
                                         L"Processing Complete: 0 converted, 1 errors", L""}));

    // The greyed item opens nothing from the keyboard either.
    bool opened = true;
    fetest::DriveTextureDialog(form, fetest::OpenBy::Keyboard, [&](HWND dialog) { opened = dialog != nullptr; });
    EXPECT_FALSE(opened);
    form.Unload();
    form.SetConverter(nullptr);
    EXPECT_EQ(fetest::StoredSetting(L"AllKinds"), L"1") << "what was saved stays for a library that has the entry";
  }
  DeleteFileW((fetest::BinFolder() + L"\\PelmorEarlierGiven.dll").c_str());
}

// The entry is looked for each time the menu opens: a library that could not be loaded at
// first is bound once it is there, and the item is offered from then on.
TEST_F(EarlierLibraryTest, TheItemIsOfferedOnceALibraryWithTheEntryAppears) {
  const std::wstring late = fetest::BinFolder() + L"\\PelmorLater.dll";
  DeleteFileW(late.c_str());
  {
    pelmorui::ConverterLibrary library("PelmorLater.dll");
    MainForm form;
    form.SetConverter(&library);
    form.Show();
    EXPECT_FALSE(TextureItemOffered(form));
    EXPECT_EQ(fetest::TextOf(form.hwnd()), L" PelmorUI");
    ASSERT_TRUE(CopyFileW((fetest::BinFolder() + L"\\Pelmor.dll").c_str(), late.c_str(), FALSE));
    EXPECT_TRUE(TextureItemOffered(form));
    form.Unload();
    form.Show();
    EXPECT_EQ(fetest::TextOf(form.hwnd()), L" PelmorUI - Texture Options on");
    form.Unload();
    form.SetConverter(nullptr);
  }
  DeleteFileW(late.c_str());
}

// "/c" of a program whose folder holds an earlier library as its Pelmor.dll.
TEST_F(EarlierLibraryTest, TheCommandLineModeConvertsWithoutOptions) {
  const std::vector<uint8_t> document = fetest::Psd(16, 8, 4);
  const std::vector<uint8_t> expected = DefaultTexture(document);
  for (const std::string& name : EarlierLibraries()) {
    SCOPED_TRACE(name);
    fetest::TempDir dir;
    std::wstring folder = dir.MakeFolder(L"program");
    ASSERT_TRUE(CopyFileW((fetest::BinFolder() + L"\\PelmorUI.exe").c_str(), (folder + L"\\PelmorUI.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((fetest::BinFolder() + L"\\" + std::wstring(name.begin(), name.end())).c_str(),
                          (folder + L"\\Pelmor.dll").c_str(), FALSE));
    std::wstring psd = dir.WriteFile(L"a.psd", document);
    std::wstring png = dir.WriteFile(L"b.png", {0x89, 'P', 'N', 'G'});
    for (const std::wstring& path : {psd, png}) {
      std::wstring line = L"\"" + folder + L"\\PelmorUI.exe\" /c " + path;
      STARTUPINFOW si{};
      si.cb = sizeof si;
      PROCESS_INFORMATION pi{};
      ASSERT_TRUE(CreateProcessW((folder + L"\\PelmorUI.exe").c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                                 nullptr, nullptr, &si, &pi));
      std::vector<fetest::SeenBox> seen;
      {
        fetest::BoxAnswerer boxes(pi.dwProcessId);
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
        seen = boxes.Boxes();
      }
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
      if (path == psd) {
        EXPECT_TRUE(seen.empty());
      } else {
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, L"Error: not a PSD file");
      }
    }
    EXPECT_EQ(fetest::ReadBytes(dir / L"a.raw"), expected);
    EXPECT_FALSE(fetest::FileExists(dir / L"b.raw"));
  }
  DeleteFileW((fetest::BinFolder() + L"\\PelmorEarlierGiven.dll").c_str());
}

}  // namespace
