// Texts that fit: every label, button and check box of both windows shows its whole text on
// one line in the font it was given, measured against the control's width. Run once with
// Wine's own fonts (the prefix's copies) and once, by support/with-wide-fonts, in a prefix
// without them where the tests' own wide face (tests/fixtures/fonts) stands in for MS Sans
// Serif and for the message font (PELMOR_FONT_SETUP=wide), whatever fonts the machine has.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/FrontendTest.h"
#include "window/FittedFont.h"
#include "window/FormAbout.h"
#include "window/MainForm.h"

using pelmorui::FormAbout;
using pelmorui::MainForm;

namespace {

bool WideSetup() {
  const char* setup = std::getenv("PELMOR_FONT_SETUP");
  return setup != nullptr && std::strcmp(setup, "wide") == 0;
}

LOGFONTW Font(const wchar_t* face, int height) {
  LOGFONTW f{};
  f.lfHeight = height;
  wcscpy(f.lfFaceName, face);
  return f;
}

TEST(ChooseFittedFont, TheDescribedFontShrunkOrTheMessageFont) {
  // Widths as a face's factor times the size: "Wide" is twice as wide as "Narrow".
  auto measure = [](const LOGFONTW& f) {
    int factor = std::wcscmp(f.lfFaceName, L"Wide") == 0 ? 20 : 10;
    return factor * std::abs(f.lfHeight);
  };
  struct Case {
    const wchar_t* described;
    const wchar_t* message;
    int messageHeight;
    int room;
    const wchar_t* face;
    int height;
  } cases[] = {
      {L"Narrow", L"Wide", -11, 110, L"Narrow", -11},  // fits as described
      {L"Wide", L"Narrow", -11, 110, L"Narrow", -11},  // the message font fits at a larger size
      {L"Wide", L"Narrow", -9, 200, L"Wide", -10},     // the shrunk face is the larger of the two
      {L"Wide", L"Wide", -11, 190, L"Wide", -9},       // the largest size that fits
      {L"Wide", L"Wide", -11, 100, L"Wide", -8},       // never below 6 points (8 px at 96 dpi)
      {L"Wide", L"Narrow", -11, 100, L"Narrow", -11},  // nothing fits: the narrower one
  };
  for (const Case& c : cases) {
    LOGFONTW chosen =
        pelmorui::ChooseFittedFont(Font(c.described, -11), Font(c.message, c.messageHeight), c.room, 96, measure);
    EXPECT_STREQ(chosen.lfFaceName, c.face) << c.described << " in " << c.room;
    EXPECT_EQ(chosen.lfHeight, c.height) << c.described << " in " << c.room;
  }
}

int Dpi(HWND hwnd) { return static_cast<int>(pelmorui::WindowDpi(hwnd)); }

// The family a device context really draws in, from the font's own name table: the face
// asked for may be substituted or replaced by another. Empty for a font without one (the
// bitmap fonts of Wine's own).
std::wstring DrawnFamily(HDC dc) {
  const DWORD name = 0x656D616E;  // "name", as GetFontData takes a table's tag
  const DWORD size = GetFontData(dc, name, 0, nullptr, 0);
  if (size == GDI_ERROR || size < 6) return L"";
  std::vector<uint8_t> table(size);
  if (GetFontData(dc, name, 0, table.data(), size) != size) return L"";
  auto u16 = [&](size_t at) { return at + 2 <= table.size() ? static_cast<unsigned>(table[at] << 8 | table[at + 1]) : 0u; };
  const unsigned count = u16(2), strings = u16(4);
  for (unsigned i = 0; i < count; ++i) {
    const size_t record = 6 + size_t{12} * i;
    // Windows platform, Unicode, the family's name: UTF-16, big-endian.
    if (u16(record) != 3 || u16(record + 2) != 1 || u16(record + 6) != 1) continue;
    const size_t length = u16(record + 8), at = strings + u16(record + 10);
    std::wstring family;
    for (size_t c = 0; c + 1 < length; c += 2) family += static_cast<wchar_t>(u16(at + c));
    return family;
  }
  return L"";
}

// The control's text in the font it answers WM_GETFONT with; the room its kind leaves.
struct Measured {
  std::wstring text, face, drawn;
  int width = 0, room = 0, height = 0;
};

Measured Measure(HWND control, int margin) {
  Measured m;
  m.text = fetest::TextOf(control);
  DWORD_PTR font = 0;
  SendMessageTimeoutW(control, WM_GETFONT, 0, 0, SMTO_NORMAL, 5000, &font);
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, font != 0 ? reinterpret_cast<HFONT>(font) : GetStockObject(SYSTEM_FONT));
  SIZE extent{};
  GetTextExtentPoint32W(dc, m.text.c_str(), static_cast<int>(m.text.size()), &extent);
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  m.drawn = DrawnFamily(dc);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  RECT client{};
  GetClientRect(control, &client);
  m.width = extent.cx;
  m.room = client.right - margin;
  m.height = tm.tmHeight - tm.tmInternalLeading;
  m.face = face;
  std::printf("fonts: \"%ls\" in %ls (drawn in %ls) of %d px: %d of %d px\n", m.text.c_str(), m.face.c_str(),
              m.drawn.empty() ? L"a bitmap font" : m.drawn.c_str(), m.height, m.width, m.room);
  return m;
}

// The tests' own wide face, which stands in for every font in the wide setup.
constexpr const wchar_t* kWideFace = L"Pelmor Test Wide";

void ExpectFits(const Measured& m, int dpi) {
  if (WideSetup()) {
    EXPECT_EQ(m.drawn, kWideFace) << "the stand-in is not the tests' own face";
  }
  EXPECT_GT(m.width, 0) << "no text measured";
  EXPECT_LE(m.width, m.room) << std::string(m.text.begin(), m.text.end());
  EXPECT_GE(m.height, MulDiv(6, dpi, 72) - 1) << "never below 6 points";
}

TEST(TextsThatFit, MainWindow) {
  fetest::EnsureOle();
  fetest::CleanSettings();
  MainForm form;
  form.Load();
  const int dpi = Dpi(form.hwnd());
  struct Item {
    int id;
    int margin;  // a check box's box and gap, a push button's edges
  } items[] = {{MainForm::kLabel1, 0},
               {MainForm::kChkRecursion, MulDiv(20, dpi, 96)},
               {MainForm::kChkRemove, MulDiv(20, dpi, 96)},
               {MainForm::kBtnConvert, MulDiv(8, dpi, 96)},
               {MainForm::kBtnBrowse, MulDiv(8, dpi, 96)}};
  for (const Item& item : items) ExpectFits(Measure(form.Control(item.id), item.margin), dpi);
  form.Unload();
  fetest::CleanSettings();
}

TEST(TextsThatFit, AboutWindow) {
  fetest::EnsureOle();
  const bool wide = WideSetup();
  FormAbout about;
  std::thread inspector([&] {
    HWND window = nullptr;
    for (int i = 0; i < 500 && window == nullptr; ++i) {
      HWND found = FindWindowW(FormAbout::kClassName, nullptr);
      if (found != nullptr && IsWindowVisible(found)) window = found;
      else Sleep(20);
    }
    if (window == nullptr) {
      ADD_FAILURE() << "the About window did not open";
      return;
    }
    Sleep(200);
    const int dpi = Dpi(window);
    HWND picture = GetDlgItem(window, FormAbout::kBackground);
    int shrunk = 0;
    for (int id = FormAbout::kLblAppName; id <= FormAbout::kUrlNolt; ++id) {
      Measured m = Measure(GetDlgItem(picture, id), 0);
      ExpectFits(m, dpi);
      if (m.height < MulDiv(8, dpi, 72) - 1) ++shrunk;
    }
    // What the design's font makes of its longest credit line.
    HWND label3 = GetDlgItem(picture, FormAbout::kLabel3);
    LOGFONTW designed = Font(L"MS Sans Serif", -MulDiv(8, dpi, 72));
    int designedWidth = pelmorui::TextWidth(label3, designed, fetest::TextOf(label3));
    RECT box{};
    GetClientRect(label3, &box);
    if (wide) {
      EXPECT_GT(designedWidth, box.right) << "the stand-in is wider than the design's font";
      EXPECT_GT(shrunk, 0) << "a text drawn smaller to fit";
    } else {
      EXPECT_LE(designedWidth, box.right);
      EXPECT_EQ(shrunk, 0) << "with the design's font present, every text keeps its size";
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
  });
  about.ShowModal();
  inspector.join();
}

}  // namespace
