#pragma once
// Per-user string settings under
// HKEY_CURRENT_USER\Software\VB and VBA Program Settings\<application>\<section>.

#include <string>

namespace pelmorui {

// The key path below HKEY_CURRENT_USER.
std::wstring SettingsKeyPath(const std::wstring& application, const std::wstring& section);

// The stored string, or fallback when the key, the value or a string of that name is absent.
std::wstring ReadSetting(const std::wstring& application, const std::wstring& section,
                         const std::wstring& key, const std::wstring& fallback);

// Stores value as REG_SZ, creating the key path when missing. Returns false when it fails.
bool WriteSetting(const std::wstring& application, const std::wstring& section,
                  const std::wstring& key, const std::wstring& value);

}  // namespace pelmorui
