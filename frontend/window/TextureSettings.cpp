/*
 * Loads and saves the texture options by walking the row table, one string value per row.
 */
#include "window/TextureSettings.h"

#include "window/ProgramIdentity.h"
#include "window/Settings.h"
#include "window/TextureOptionRows.h"

namespace pelmorui {

namespace {
constexpr wchar_t kSection[] = L"Settings";
}  // namespace

TextureOptions LoadTextureOptions() {
  TextureOptions options;
  for (const TextureOptionRow& row : TextureOptionRows()) {
    ReadSettingText(row, ReadSetting(kProductName, kSection, row.setting, L""), options);
  }
  return options;
}

bool SaveTextureOptions(const TextureOptions& options) {
  bool saved = true;
  for (const TextureOptionRow& row : TextureOptionRows()) {
    // The write stands before && so that one failed row does not keep the later ones from being
    // written.
    saved = WriteSetting(kProductName, kSection, row.setting, SettingText(row, options)) && saved;
  }
  return saved;
}

}  // namespace pelmorui
