#include "window/ShellIntegration.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwchar>
#include <vector>

#include "conversion/TextureOptions.h"

namespace pelmorui {

namespace {

// Per-user file types: Explorer merges them into HKEY_CLASSES_ROOT, and a standard user
// may write them where the machine-wide ones are closed to him.
constexpr wchar_t kUserClasses[] = L"Software\\Classes\\";

std::wstring VerbKey(const std::wstring& fileType) {
  return fileType + L"\\shell\\" + kShellVerbName;
}

// The file type ".psd" names, or "" when there is none that fits. Read access is all it
// takes, so a user who may not change ".psd" still gets the verb.
std::wstring PsdFileType() {
  HKEY psd = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L".psd", 0, KEY_READ, &psd) != ERROR_SUCCESS) return {};
  // Room for 255 characters and the NUL, as many as the identifier has always been given.
  wchar_t buffer[256] = {};
  DWORD type = 0;
  DWORD size = sizeof buffer;
  std::wstring fileType;
  LSTATUS status =
      RegQueryValueExW(psd, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (status == ERROR_SUCCESS && type == REG_SZ) {
    // Stop at the first NUL: a value stored without one still gives its whole text, but
    // one that fills the buffer without a NUL does not fit.
    size_t length = wcsnlen(buffer, size / sizeof(wchar_t));
    if (length < 256) fileType.assign(buffer, length);
  }
  RegCloseKey(psd);
  return fileType;
}

bool WriteCommand(HKEY root, const std::wstring& subKey, const std::wstring& command) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  wchar_t keyClass[] = L"1";
  RegCreateKeyExW(root, subKey.c_str(), 0, keyClass, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                  nullptr, &key, &disposition);
  if (key == nullptr) return false;
  LSTATUS status = RegSetValueExW(key, nullptr, 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(command.c_str()),
                                  static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

// The per-user verb of each picture kind other than ".psd", which has its file type's.
std::vector<std::wstring> PictureVerbKeys() {
  std::vector<std::wstring> keys;
  for (const wchar_t* extension : kPictureExtensions) {
    if (std::wstring(extension) == L".psd") continue;
    keys.push_back(std::wstring(kUserClasses) + L"SystemFileAssociations\\" + extension + L"\\shell\\" +
                   kShellVerbName);
  }
  return keys;
}

bool KeyExists(HKEY root, const std::wstring& subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace

std::wstring ShellVerbCommand() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return L"\"" + std::wstring(path.begin(), path.end()) + L"\" /c %1";
}

void InstallShellVerb() {
  std::wstring fileType = PsdFileType();
  // An empty name would put the verb on the classes root itself.
  if (fileType.empty()) return;
  std::wstring command = ShellVerbCommand();
  if (command.empty()) return;
  std::wstring commandKey = VerbKey(fileType) + L"\\Command";
  std::wstring userKey = kUserClasses + commandKey;
  if (!WriteCommand(HKEY_CLASSES_ROOT, commandKey, command)) {
    WriteCommand(HKEY_CURRENT_USER, userKey, command);
  } else if (KeyExists(HKEY_CURRENT_USER, userKey)) {
    // A per-user copy from an earlier run wins over the machine-wide one: repair it too.
    WriteCommand(HKEY_CURRENT_USER, userKey, command);
  }
}

void RemoveShellVerb() {
  std::vector<std::wstring> fileTypes{kPhotoshopFileType};
  std::wstring current = PsdFileType();
  if (!current.empty() && current != kPhotoshopFileType) fileTypes.push_back(current);
  for (const std::wstring& fileType : fileTypes) {
    std::wstring verb = VerbKey(fileType);
    // Per-user first: while a per-user copy exists, the merged view would show that one.
    SHDeleteKeyW(HKEY_CURRENT_USER, (kUserClasses + verb).c_str());
    SHDeleteKeyW(HKEY_CLASSES_ROOT, verb.c_str());
  }
  RemovePictureVerbs();
}

void InstallPictureVerbs() {
  std::wstring command = ShellVerbCommand();
  if (command.empty()) return;
  for (const std::wstring& verb : PictureVerbKeys()) WriteCommand(HKEY_CURRENT_USER, verb + L"\\Command", command);
}

void RemovePictureVerbs() {
  for (const std::wstring& verb : PictureVerbKeys()) SHDeleteKeyW(HKEY_CURRENT_USER, verb.c_str());
}

}  // namespace pelmorui
