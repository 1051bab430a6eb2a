/*
 * Turns texture options into settings text and back through one constant table, and applies the
 * best-quality values. Each row carries a flag bit or a pointer to the TextureOptions member it
 * governs, so SettingText and ReadSettingText switch on the row's kind and name no single option.
 * The two must stay a pair: what SettingText writes, ReadSettingText has to accept. No state is
 * kept here; the caller owns the options.
 */
#include "window/TextureOptionRows.h"

#include <charconv>
#include <cwctype>

namespace pelmorui {

namespace {

// The words are what the settings store keeps, so renaming one makes ReadSettingText refuse values
// saved under the old word.
constexpr ChoiceItem kMipFilters[] = {
    {PELMOR_MIP_BOX, L"box", L"Box (as the game's own tools)"},
    {PELMOR_MIP_TRIANGLE, L"triangle", L"Triangle"},
    {PELMOR_MIP_KAISER, L"kaiser", L"Kaiser"},
};

constexpr ChoiceItem kResizeRules[] = {
    {PELMOR_RESIZE_NONE, L"none", L"No"},
    {PELMOR_RESIZE_NEAREST, L"nearest", L"Nearest"},
    {PELMOR_RESIZE_UP, L"up", L"Up"},
    {PELMOR_RESIZE_DOWN, L"down", L"Down"},
};

using Kind = TextureOptionRow::Kind;

// The kind decides which fields are read: a Choice needs both choice and a non-empty items, a
// Reference needs its member pointer. Rows without best are passed over by ApplyBestQuality.
const TextureOptionRow kRows[] = {
    {.kind = Kind::Flag,
     .setting = L"Unmatte",
     .caption = L"Remove Photoshop's white &matte",
     .explanation = L"Takes out the white Photoshop blends into the edges of cut-outs.",
     .flag = PELMOR_OPTION_UNMATTE,
     .best = 1},
    {.kind = Kind::Flag,
     .setting = L"Bleed",
     .caption = L"Fill transparent texels from their &edges",
     .explanation = L"Invisible texels take the colour of the nearest visible ones.",
     .flag = PELMOR_OPTION_BLEED,
     .best = 1},
    {.kind = Kind::Choice,
     .setting = L"MipFilter",
     .caption = L"Mip &filter:",
     .explanation = L"How each smaller mip level is made from the one above it.",
     .choice = &TextureOptions::mipFilter,
     .items = kMipFilters,
     .best = PELMOR_MIP_KAISER},
    {.kind = Kind::Flag,
     .setting = L"Linear",
     .caption = L"Filter in &linear light",
     .explanation = L"Mixes colours as light adds up, so the mips do not darken.",
     .flag = PELMOR_OPTION_LINEAR,
     .best = 1},
    {.kind = Kind::Flag,
     .setting = L"AlphaWeighted",
     .caption = L"Weight colour by &alpha",
     .explanation = L"Nearly invisible texels tint their neighbours only as much as they show.",
     .flag = PELMOR_OPTION_ALPHA_WEIGHTED,
     .best = 1},
    {.kind = Kind::Reference,
     .setting = L"AlphaCoverage",
     .caption = L"Keep alpha-tested &coverage at",
     .explanation = L"Cut-outs stay as solid in every mip as in the full size (0 < REF < 1).",
     .reference = &TextureOptions::alphaCoverage},
    {.kind = Kind::Choice,
     .setting = L"Resize",
     .caption = L"&Resize sides that are not powers of two:",
     .explanation = L"No refuses such pictures; the others scale them to powers of two.",
     .choice = &TextureOptions::resize,
     .items = kResizeRules},
    {.kind = Kind::Flag,
     .setting = L"AllKinds",
     .caption = L"Read &PNG, TGA, BMP, JPEG and every PSD mode",
     .explanation = L"In folders, drops and Explorer, not only 8-bit RGB PSD files.",
     .flag = PELMOR_OPTION_ALL_KINDS},
};

}  // namespace

std::span<const TextureOptionRow> TextureOptionRows() { return kRows; }

// Blanks are trimmed, then the whole remainder must be one number: " 0.25 " gives 0.25, while
// "0,5", "+0.5" and "1" give nullopt.
std::optional<double> ParseReference(const std::wstring& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && std::iswspace(text[first])) ++first;
  while (last > first && std::iswspace(text[last - 1])) --last;
  std::string ascii;
  for (size_t i = first; i < last; ++i) {
    // Narrowing to char could turn a foreign character into a digit: U+0130 would become "0".
    if (text[i] > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(text[i]));
  }
  double value = 0;
  // from_chars reads the same number from the same text on every C runtime, in no locale.
  auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  // from_chars stops without an error at the first character that does not fit, so "0.5x" is
  // caught only by comparing end.
  if (ascii.empty() || error != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
  // Stated as a negated range so that NaN, which from_chars reads from "nan", fails as well.
  if (!(value > 0.0 && value < 1.0)) return std::nullopt;
  return value;
}

std::wstring ReferenceText(double reference) {
  char buffer[32];
  // The shortest form of a double takes at most 24 characters, so 32 suffice. No NUL is written;
  // end marks the length.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, reference);
  if (error != std::errc()) return L"0";
  return std::wstring(buffer, end);
}

std::wstring SettingText(const TextureOptionRow& row, const TextureOptions& options) {
  switch (row.kind) {
    case Kind::Flag:
      return (options.flags & row.flag) != 0 ? L"1" : L"0";
    case Kind::Choice:
      for (const ChoiceItem& item : row.items) {
        if (item.value == options.*row.choice) return item.word;
      }
      // A value outside the list is saved as the first entry's word, so items must not be empty.
      return row.items.front().word;
    case Kind::Reference: {
      double reference = options.*row.reference;
      // Zero means off; NaN and anything else outside the open range are saved as off too.
      return reference > 0.0 && reference < 1.0 ? ReferenceText(reference) : L"0";
    }
  }
  return L"";
}

// Options change only once the text is accepted. A Flag's "0" clears the bit, so the result does
// not depend on what options held before.
bool ReadSettingText(const TextureOptionRow& row, const std::wstring& text, TextureOptions& options) {
  switch (row.kind) {
    case Kind::Flag:
      if (text != L"0" && text != L"1") return false;
      if (text == L"1") options.flags |= row.flag;
      else options.flags &= ~row.flag;
      return true;
    case Kind::Choice:
      for (const ChoiceItem& item : row.items) {
        if (text == item.word) {
          options.*row.choice = item.value;
          return true;
        }
      }
      return false;
    case Kind::Reference: {
      // Off needs its own test because ParseReference refuses zero; "0.0" is therefore not
      // accepted.
      if (text == L"0") {
        options.*row.reference = 0.0;
        return true;
      }
      std::optional<double> reference = ParseReference(text);
      if (!reference) return false;
      options.*row.reference = *reference;
      return true;
    }
  }
  return false;
}

void ApplyBestQuality(TextureOptions& options) {
  for (const TextureOptionRow& row : kRows) {
    if (!row.best) continue;
    // A Flag's best counts by being present: its number is not read, and the bit is only set, not
    // cleared.
    if (row.kind == Kind::Flag) options.flags |= row.flag;
    else if (row.kind == Kind::Choice) options.*row.choice = *row.best;
  }
}

}  // namespace pelmorui
