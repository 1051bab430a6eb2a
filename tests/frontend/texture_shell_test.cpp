// The Explorer verb on the picture kinds: with the verb on and every picture kind read, the
// window puts it on .psb .png .tga .bmp .jpg .jpeg per user (SystemFileAssociations, no file
// type touched), and takes it away when either is switched off or the library cannot read them.

#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <optional>

#include "conversion/ConverterLibrary.h"
#include "support/FrontendTest.h"
#include "support/TextureDialog.h"
#include "window/MainForm.h"
#include "window/ShellIntegration.h"

using pelmorui::MainForm;

namespace {

constexpr wchar_t kAssociations[] = L"Software\\Classes\\SystemFileAssociations\\";
constexpr wchar_t kPsdCommand[] = L"Photoshop.Image.6\\shell\\Convert To DS Raw\\Command";
const std::vector<std::wstring> kOtherKinds = {L".psb", L".png", L".tga", L".bmp", L".jpg", L".jpeg"};

std::wstring VerbKey(const std::wstring& extension) {
  return kAssociations + extension + L"\\shell\\Convert To DS Raw";
}

std::optional<std::wstring> DefaultOf(HKEY root, const std::wstring& path) {
  wchar_t value[2048] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(root, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(value);
}

std::wstring ThisProgramsCommand() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return L"\"" + std::wstring(self) + L"\" /c %1";
}

// The picture kinds that carry the verb, per user.
std::vector<std::wstring> KindsWithTheVerb() {
  std::vector<std::wstring> kinds;
  for (const std::wstring& extension : kOtherKinds) {
    auto command = DefaultOf(HKEY_CURRENT_USER, VerbKey(extension) + L"\\Command");
    if (command) {
      EXPECT_EQ(*command, ThisProgramsCommand()) << extension;
      kinds.push_back(extension);
    }
  }
  return kinds;
}

bool PsdHasTheVerb() { return DefaultOf(HKEY_CLASSES_ROOT, kPsdCommand) == ThisProgramsCommand(); }

class TextureShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fetest::EnsureOle();
    savedPsd_ = DefaultOf(HKEY_CLASSES_ROOT, L".psd");
    RegSetKeyValueW(HKEY_CLASSES_ROOT, L".psd", nullptr, REG_SZ, L"Photoshop.Image.6", sizeof L"Photoshop.Image.6");
    Clean();
  }
  void TearDown() override {
    Clean();
    if (savedPsd_) {
      RegSetKeyValueW(HKEY_CLASSES_ROOT, L".psd", nullptr, REG_SZ, savedPsd_->c_str(),
                      static_cast<DWORD>((savedPsd_->size() + 1) * sizeof(wchar_t)));
    } else {
      SHDeleteKeyW(HKEY_CLASSES_ROOT, L".psd");
    }
  }
  static void Clean() {
    fetest::CleanSettings();
    pelmorui::RemoveShellVerb();
    for (const std::wstring& extension : kOtherKinds) SHDeleteKeyW(HKEY_CURRENT_USER, VerbKey(extension).c_str());
    SHDeleteKeyW(HKEY_CURRENT_USER, VerbKey(L".psd").c_str());
  }
  static void Store(bool shell, bool allKinds) {
    fetest::CleanSettings();
    fetest::StoreSetting(L"Shell", shell ? L"True" : L"False");
    fetest::StoreSetting(L"AllKinds", allKinds ? L"1" : L"0");
  }
  // Switches every picture kind on or off in the dialog, and OK.
  static void SetAllKinds(MainForm& form, bool on) {
    fetest::DriveTextureDialog(form, fetest::OpenBy::Command, [&](HWND dialog) {
      ASSERT_NE(dialog, nullptr);
      HWND check = fetest::RowControl(dialog, L"AllKinds", 0);
      if ((SendMessageW(check, BM_GETCHECK, 0, 0) == BST_CHECKED) != on) fetest::Click(check);
      fetest::Click(GetDlgItem(dialog, IDOK));
      fetest::WaitUntilClosed(dialog);
    });
  }
  std::optional<std::wstring> savedPsd_;
};

TEST_F(TextureShellTest, TheVerbFollowsThePictureKindsAndTheShellOption) {
  Store(true, true);
  MainForm form;
  form.Show();
  EXPECT_TRUE(PsdHasTheVerb());
  EXPECT_EQ(KindsWithTheVerb(), kOtherKinds);
  EXPECT_EQ(DefaultOf(HKEY_CURRENT_USER, VerbKey(L".psd") + L"\\Command"), std::nullopt)
      << ".psd has the verb through its file type";

  SetAllKinds(form, false);
  EXPECT_EQ(KindsWithTheVerb(), std::vector<std::wstring>{});
  EXPECT_TRUE(PsdHasTheVerb());
  SetAllKinds(form, true);
  EXPECT_EQ(KindsWithTheVerb(), kOtherKinds);

  fetest::MenuCommand(form.hwnd(), MainForm::kMnuFileShell);  // off
  EXPECT_EQ(KindsWithTheVerb(), std::vector<std::wstring>{});
  EXPECT_FALSE(PsdHasTheVerb());
  SetAllKinds(form, false);
  SetAllKinds(form, true);
  EXPECT_EQ(KindsWithTheVerb(), std::vector<std::wstring>{}) << "the picture kinds alone write no verb";
  form.Unload();
}

// At every start the verbs are brought in line with the saved options; one left from an
// earlier run goes when it is no longer wanted.
TEST_F(TextureShellTest, EachStartPutsTheVerbWhereTheSavedOptionsWantIt) {
  struct Case {
    const char* name;
    bool shell, allKinds;
    bool psd;
    std::vector<std::wstring> kinds;
  } cases[] = {
      {"verb and picture kinds", true, true, true, kOtherKinds},
      {"the verb alone", true, false, true, {}},
      {"the picture kinds alone", false, true, false, {}},
      {"neither", false, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store(c.shell, c.allKinds);
    pelmorui::InstallPictureVerbs();  // left from an earlier run
    MainForm form;
    form.Load();
    EXPECT_EQ(PsdHasTheVerb(), c.psd);
    EXPECT_EQ(KindsWithTheVerb(), c.kinds);
    form.Unload();
  }
}

TEST_F(TextureShellTest, ALibraryWithoutTheOptionsEntryGetsTheVerbOnPsdOnly) {
  Store(true, true);
  pelmorui::InstallPictureVerbs();
  pelmorui::ConverterLibrary earlier("PelmorEarlier.dll");
  MainForm form;
  form.SetConverter(&earlier);
  form.Load();
  EXPECT_TRUE(PsdHasTheVerb());
  EXPECT_EQ(KindsWithTheVerb(), std::vector<std::wstring>{});
  form.Unload();
  form.SetConverter(nullptr);
}

}  // namespace
