/*
 * Reads and writes string settings in the current user's registry, opening and closing the key on
 * each call so that no handle or cache outlives it.
 */
#include "window/Settings.h"

#include <windows.h>

namespace pelmorui {

std::wstring SettingsKeyPath(const std::wstring& application, const std::wstring& section) {
  return L"Software\\VB and VBA Program Settings\\" + application + L"\\" + section;
}

std::wstring ReadSetting(const std::wstring& application, const std::wstring& section,
                         const std::wstring& key, const std::wstring& fallback) {
  HKEY hkey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKeyPath(application, section).c_str(), 0, KEY_QUERY_VALUE,
                    &hkey) != ERROR_SUCCESS)
    return fallback;
  // Stays the fallback unless a REG_SZ value is read in full; a stored empty string is returned as
  // empty.
  std::wstring value = fallback;
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(hkey, key.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      type == REG_SZ) {
    // The first query gave the size in bytes. "True" with its NUL takes 10, so 6 characters are
    // allocated, 5 are read and the NUL cut leaves 4.
    std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (RegQueryValueExW(hkey, key.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      data.resize(size / sizeof(wchar_t));
      // The stored string ends at its first NUL.
      auto nul = data.find(L'\0');
      if (nul != std::wstring::npos) data.resize(nul);
      value = data;
    }
  }
  RegCloseKey(hkey);
  return value;
}

bool WriteSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                  const std::wstring& value) {
  HKEY hkey = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKeyPath(application, section).c_str(), 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &hkey, nullptr) != ERROR_SUCCESS)
    return false;
  // The size is in bytes and must include the terminating NUL: "True" is stored as 10 bytes.
  LONG result = RegSetValueExW(hkey, key.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(hkey);
  return result == ERROR_SUCCESS;
}

}  // namespace pelmorui
