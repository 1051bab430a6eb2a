// The Explorer verb in the registry of the test's Wine prefix: where switching on writes it,
// that switching off takes it away from everywhere it was put, what makes it write nothing,
// and that the main window re-applies the saved option with the program's current path.
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/FrontendTest.h"
#include "window/MainForm.h"
#include "window/ShellIntegration.h"

using namespace pelmorui;

namespace {

constexpr wchar_t kVerb[] = L"\\shell\\Convert To DS Raw";
constexpr wchar_t kCommand[] = L"\\shell\\Convert To DS Raw\\Command";
constexpr wchar_t kUserClasses[] = L"Software\\Classes\\";
constexpr wchar_t kOtherType[] = L"PelmorTest.Image";

std::optional<std::wstring> DefaultOf(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  wchar_t value[2048] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  DWORD type = 0;
  LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::wstring();
  return std::wstring(value);
}

bool Exists(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void SetDefault(HKEY root, const std::wstring& path, const std::wstring& value, DWORD type = REG_SZ,
                DWORD bytes = ~0u) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (bytes == ~0u) bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
  RegCloseKey(key);
}

std::wstring ThisProgramsCommand() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return L"\"" + std::wstring(self) + L"\" /c %1";
}

// Every key these tests touch starts and ends absent; a ".psd" the prefix had is given back.
class ShellVerb : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPsd_ = DefaultOf(HKEY_CLASSES_ROOT, L".psd");
    Clean();
  }
  void TearDown() override {
    Clean();
    if (savedPsd_) SetDefault(HKEY_CLASSES_ROOT, L".psd", *savedPsd_);
  }
  static void Clean() {
    for (HKEY root : {HKEY_CLASSES_ROOT}) {
      SHDeleteKeyW(root, L".psd");
      SHDeleteKeyW(root, kPhotoshopFileType);
      SHDeleteKeyW(root, kOtherType);
    }
    for (const std::wstring& name : {std::wstring(L".psd"), std::wstring(kPhotoshopFileType),
                                     std::wstring(kOtherType)}) {
      SHDeleteKeyW(HKEY_CURRENT_USER, (kUserClasses + name).c_str());
    }
    SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\PelmorTest");
  }
  // Every verb left anywhere these tests look.
  static std::vector<std::wstring> VerbsLeft(const std::wstring& fileType) {
    std::vector<std::wstring> left;
    if (Exists(HKEY_CLASSES_ROOT, fileType + kVerb)) left.push_back(L"HKCR\\" + fileType);
    if (Exists(HKEY_CURRENT_USER, kUserClasses + fileType + kVerb)) left.push_back(L"HKCU\\" + fileType);
    return left;
  }

  std::optional<std::wstring> savedPsd_;
};

TEST_F(ShellVerb, OnWritesTheCommandUnderPhotoshopImageSixAndOffRemovesTheVerb) {
  SetDefault(HKEY_CLASSES_ROOT, L".psd", kPhotoshopFileType);
  InstallShellVerb();
  EXPECT_EQ(DefaultOf(HKEY_CLASSES_ROOT, std::wstring(kPhotoshopFileType) + kCommand),
            ThisProgramsCommand());
  EXPECT_EQ(ShellVerbCommand(), ThisProgramsCommand());

  RemoveShellVerb();
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, std::wstring(kPhotoshopFileType) + kVerb));
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, std::wstring(kPhotoshopFileType) + L"\\shell"))
      << "only the verb goes, not what holds it";
  RemoveShellVerb();  // already gone: nothing happens
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, std::wstring(kPhotoshopFileType) + kVerb));
}

TEST_F(ShellVerb, AnotherFileTypeGetsTheVerbAndOffRemovesItThereAndUnderTheFixedName) {
  SetDefault(HKEY_CLASSES_ROOT, L".psd", kOtherType);
  // A verb left under the fixed name by an earlier association.
  SetDefault(HKEY_CLASSES_ROOT, std::wstring(kPhotoshopFileType) + kCommand, L"\"C:\\old\\PelmorUI.exe\" /c %1");
  InstallShellVerb();
  EXPECT_EQ(DefaultOf(HKEY_CLASSES_ROOT, std::wstring(kOtherType) + kCommand), ThisProgramsCommand());

  RemoveShellVerb();
  EXPECT_EQ(VerbsLeft(kOtherType), std::vector<std::wstring>{});
  EXPECT_EQ(VerbsLeft(kPhotoshopFileType), std::vector<std::wstring>{});
}

TEST_F(ShellVerb, OnOverwritesAnOldCommand) {
  SetDefault(HKEY_CLASSES_ROOT, L".psd", kPhotoshopFileType);
  SetDefault(HKEY_CLASSES_ROOT, std::wstring(kPhotoshopFileType) + kCommand, L"\"C:\\moved away\\PelmorUI.exe\" /c %1");
  InstallShellVerb();
  EXPECT_EQ(DefaultOf(HKEY_CLASSES_ROOT, std::wstring(kPhotoshopFileType) + kCommand), ThisProgramsCommand());
}

TEST_F(ShellVerb, NothingIsWrittenWithoutAUsableFileType) {
  const std::wstring tooLong(256, L'x');
  const struct {
    const char* what;
    std::optional<std::wstring> value;  // nullopt: no ".psd" key at all
    DWORD type;
    DWORD bytes;  // ~0u: the text and its NUL
    std::wstring fileType;  // where a wrongly written verb would land
  } cases[] = {
      {"no .psd", std::nullopt, REG_SZ, ~0u, kPhotoshopFileType},
      {"REG_EXPAND_SZ", std::wstring(kOtherType), REG_EXPAND_SZ, ~0u, kOtherType},
      {"256 characters", tooLong, REG_SZ, ~0u, tooLong.substr(0, 255)},
      {"empty", std::wstring(), REG_SZ, ~0u, L""},
      {"no data at all", std::wstring(kOtherType), REG_SZ, 0, kOtherType},
  };
  for (const auto& c : cases) {
    Clean();
    if (c.value) SetDefault(HKEY_CLASSES_ROOT, L".psd", *c.value, c.type, c.bytes);
    InstallShellVerb();
    EXPECT_EQ(VerbsLeft(c.fileType), std::vector<std::wstring>{}) << c.what;
    EXPECT_EQ(VerbsLeft(kPhotoshopFileType), std::vector<std::wstring>{}) << c.what;
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, L"shell\\Convert To DS Raw")) << c.what;
  }
}

TEST_F(ShellVerb, TheLongestIdentifierThatFitsStillGetsTheVerb) {
  const std::wstring longest(255, L'y');
  SetDefault(HKEY_CLASSES_ROOT, L".psd", longest);
  InstallShellVerb();
  EXPECT_EQ(DefaultOf(HKEY_CLASSES_ROOT, longest + kCommand), ThisProgramsCommand());
  RemoveShellVerb();
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, longest + kVerb));
  SHDeleteKeyW(HKEY_CLASSES_ROOT, longest.c_str());
}

TEST_F(ShellVerb, AValueStoredWithoutItsNulStillNamesTheWholeIdentifier) {
  SetDefault(HKEY_CLASSES_ROOT, L".psd", kOtherType, REG_SZ,
             static_cast<DWORD>(wcslen(kOtherType) * sizeof(wchar_t)));
  InstallShellVerb();
  EXPECT_EQ(DefaultOf(HKEY_CLASSES_ROOT, std::wstring(kOtherType) + kCommand), ThisProgramsCommand());
}

// A standard user may read the machine-wide classes but not write them: the verb then goes
// under the per-user classes, which Explorer merges in, and off removes it from both.
TEST_F(ShellVerb, WhereTheMachineWideClassesAreClosedThePerUserClassesGetIt) {
  // Stand-in machine-wide classes that hold ".psd" but take no lasting key: a volatile key
  // refuses every non-volatile child, as closed classes refuse a standard user's.
  HKEY closedClasses = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\PelmorTest\\Machine", 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &closedClasses, nullptr),
            ERROR_SUCCESS);
  HKEY psd = nullptr;
  ASSERT_EQ(RegCreateKeyExW(closedClasses, L".psd", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &psd, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(psd, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kPhotoshopFileType),
                 static_cast<DWORD>(sizeof kPhotoshopFileType));
  RegCloseKey(psd);
  HKEY probe = nullptr;
  LSTATUS closed = RegCreateKeyExW(closedClasses, L"probe", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &probe, nullptr);
  if (probe != nullptr) RegCloseKey(probe);
  if (closed == ERROR_SUCCESS) {
    RegCloseKey(closedClasses);
    GTEST_SKIP() << "this registry lets a volatile key take a lasting child";
  }
  ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, closedClasses), ERROR_SUCCESS);
  InstallShellVerb();
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);

  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, std::wstring(L"Software\\PelmorTest\\Machine\\") +
                                             kPhotoshopFileType + kVerb));
  EXPECT_EQ(DefaultOf(HKEY_CURRENT_USER, kUserClasses + std::wstring(kPhotoshopFileType) + kCommand),
            ThisProgramsCommand());

  // Off, with copies in both places: none is left.
  SetDefault(HKEY_CLASSES_ROOT, L".psd", kPhotoshopFileType);
  SetDefault(HKEY_CLASSES_ROOT, std::wstring(kPhotoshopFileType) + kCommand, ThisProgramsCommand());
  RemoveShellVerb();
  EXPECT_EQ(VerbsLeft(kPhotoshopFileType), std::vector<std::wstring>{});
  RegCloseKey(closedClasses);
}

TEST_F(ShellVerb, AnOldPerUserCopyIsRepairedTooWhenTheMachineWideOneIsWritten) {
  SetDefault(HKEY_CLASSES_ROOT, L".psd", kPhotoshopFileType);
  SetDefault(HKEY_CURRENT_USER, kUserClasses + std::wstring(kPhotoshopFileType) + kCommand,
             L"\"C:\\old\\PelmorUI.exe\" /c %1");
  InstallShellVerb();
  EXPECT_EQ(DefaultOf(HKEY_CLASSES_ROOT, std::wstring(kPhotoshopFileType) + kCommand), ThisProgramsCommand());
  EXPECT_EQ(DefaultOf(HKEY_CURRENT_USER, kUserClasses + std::wstring(kPhotoshopFileType) + kCommand),
            ThisProgramsCommand());
}

// The main window brings the registry in line with the saved option every time it loads.
TEST_F(ShellVerb, TheMainWindowReappliesTheSavedOptionAtLoad) {
  fetest::EnsureOle();
  SetDefault(HKEY_CLASSES_ROOT, L".psd", kPhotoshopFileType);
  const std::wstring command = std::wstring(kPhotoshopFileType) + kCommand;
  SetDefault(HKEY_CLASSES_ROOT, command, L"\"C:\\moved away\\PelmorUI.exe\" /c %1");

  fetest::CleanSettings();
  fetest::StoreSetting(L"Shell", L"True");
  {
    MainForm form;
    form.Load();
    EXPECT_TRUE(GetMenuState(form.Menu(), MainForm::kMnuFileShell, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(DefaultOf(HKEY_CLASSES_ROOT, command), ThisProgramsCommand());
    // The menu item switches it off and on again.
    fetest::MenuCommand(form.hwnd(), MainForm::kMnuFileShell);
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, std::wstring(kPhotoshopFileType) + kVerb));
    fetest::MenuCommand(form.hwnd(), MainForm::kMnuFileShell);
    EXPECT_EQ(DefaultOf(HKEY_CLASSES_ROOT, command), ThisProgramsCommand());
    form.Unload();
  }
  EXPECT_EQ(fetest::StoredSetting(L"Shell"), std::optional<std::wstring>(L"True"));

  fetest::StoreSetting(L"Shell", L"False");
  {
    MainForm form;
    form.Load();
    EXPECT_FALSE(GetMenuState(form.Menu(), MainForm::kMnuFileShell, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, std::wstring(kPhotoshopFileType) + kVerb));
    form.Unload();
  }

  // First start: no saved option, so it comes up off and the fixed key goes.
  fetest::CleanSettings();
  SetDefault(HKEY_CLASSES_ROOT, command, ThisProgramsCommand());
  {
    MainForm form;
    form.Load();
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, std::wstring(kPhotoshopFileType) + kVerb));
    form.Unload();
  }
  fetest::CleanSettings();
}

}  // namespace
