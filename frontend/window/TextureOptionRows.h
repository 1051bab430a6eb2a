#pragma once
// The Texture Options dialog's rows, one per option in the order shown: what each sets, its
// caption (with its mnemonic) and one-line explanation, the settings value that keeps it and
// what "Best quality" makes of it. The dialog and the settings store read only this table,
// so one more option of the library is one more row.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "conversion/TextureOptions.h"

namespace pelmorui {

// One entry of a choice: its value, its word in the settings and its text in the list.
struct ChoiceItem {
  int32_t value;
  const wchar_t* word;
  const wchar_t* text;
};

struct TextureOptionRow {
  enum class Kind {
    Flag,       // a check box for one PELMOR_OPTION_* bit
    Choice,     // a label and a list of fixed entries
    Reference,  // a check box and the reference, 0 < REF < 1, that it switches on
  };
  Kind kind;
  const wchar_t* setting;
  const wchar_t* caption;
  const wchar_t* explanation;
  uint32_t flag = 0;                          // Flag
  int32_t TextureOptions::*choice = nullptr;  // Choice
  std::span<const ChoiceItem> items = {};     // Choice: the first one is the default
  double TextureOptions::*reference = nullptr;  // Reference
  // Best quality: a Flag it sets, a Choice's value; nullopt leaves the row as it is.
  std::optional<int32_t> best = std::nullopt;
};

std::span<const TextureOptionRow> TextureOptionRows();

// The reference shown where none is set yet.
inline constexpr wchar_t kSuggestedReference[] = L"0.5";

// The text as a reference: a decimal number, blanks around it allowed, 0 < REF < 1.
std::optional<double> ParseReference(const std::wstring& text);
// The shortest text that reads back as the same number.
std::wstring ReferenceText(double reference);

// The row's value in options as the settings keep it: "0" or "1", a choice's word, "0" or
// the reference.
std::wstring SettingText(const TextureOptionRow& row, const TextureOptions& options);
// Sets the row's value in options from its settings text; false (options unchanged) for a
// text the row never writes.
bool ReadSettingText(const TextureOptionRow& row, const std::wstring& text, TextureOptions& options);

// What "Best quality" sets (pelmor convert --quality), the other options left as they are.
void ApplyBestQuality(TextureOptions& options);

}  // namespace pelmorui
