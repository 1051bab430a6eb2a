// Texts that fit in the Texture Options dialog: every caption, explanation and button, and
// every entry of its lists, shows whole on one line in the font its control was given, never
// below 6 points. Run with Wine's own fonts and once more, by support/with-wide-fonts, where a
// wider face stands in for them.

#include <gtest/gtest.h>

#include <cstdio>

#include "support/FrontendTest.h"
#include "support/TextureDialog.h"
#include "window/FittedFont.h"
#include "window/FormTextureOptions.h"
#include "window/MainForm.h"
#include "window/TextureOptionRows.h"

using pelmorui::FormTextureOptions;
using pelmorui::MainForm;
using Part = FormTextureOptions::Part;

namespace {

// A caption as drawn: its mnemonic's "&" is not.
std::wstring Drawn(const std::wstring& caption) {
  std::wstring drawn;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
    drawn.push_back(caption[i]);
  }
  return drawn;
}

struct Fit {
  std::wstring text;
  int width = 0;   // in the control's own font
  int room = 0;
  int height = 0;  // the font's character height
};

Fit Measure(HWND control, const std::wstring& text, int room) {
  Fit fit{text, 0, room, 0};
  DWORD_PTR font = 0;
  SendMessageTimeoutW(control, WM_GETFONT, 0, 0, SMTO_NORMAL, 5000, &font);
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(font));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  fit.width = extent.cx;
  fit.height = metrics.tmHeight - metrics.tmInternalLeading;
  std::printf("fonts: \"%ls\": %d of %d px, %d px high\n", text.c_str(), fit.width, fit.room, fit.height);
  return fit;
}

int ClientWidth(HWND control) {
  RECT client{};
  GetClientRect(control, &client);
  return client.right;
}

TEST(TextsThatFit, TextureOptionsDialog) {
  fetest::EnsureOle();
  fetest::CleanSettings();
  MainForm form;
  form.Show();
  std::vector<Fit> fits;
  int dpi = 96;
  fetest::DriveTextureDialog(form, fetest::OpenBy::Command, [&](HWND dialog) {
    ASSERT_NE(dialog, nullptr);
    dpi = static_cast<int>(pelmorui::WindowDpi(dialog));
    const int box = MulDiv(20, dpi, 96);    // a check box's box and gap
    const int edges = MulDiv(8, dpi, 96);   // a push button's edges
    const auto rows = pelmorui::TextureOptionRows();
    for (size_t row = 0; row < rows.size(); ++row) {
      const pelmorui::TextureOptionRow& r = rows[row];
      HWND main = GetDlgItem(dialog, FormTextureOptions::ControlId(row, Part::Main));
      bool isLabel = r.kind == pelmorui::TextureOptionRow::Kind::Choice;
      fits.push_back(Measure(main, Drawn(r.caption), ClientWidth(main) - (isLabel ? 0 : box)));
      HWND explanation = GetDlgItem(dialog, FormTextureOptions::ControlId(row, Part::Explanation));
      fits.push_back(Measure(explanation, r.explanation, ClientWidth(explanation)));
      if (isLabel) {
        HWND list = GetDlgItem(dialog, FormTextureOptions::ControlId(row, Part::Value));
        for (const pelmorui::ChoiceItem& item : r.items)
          fits.push_back(Measure(list, item.text, ClientWidth(list) - GetSystemMetrics(SM_CXVSCROLL) - edges / 2));
      }
    }
    for (int id : {static_cast<int>(FormTextureOptions::kBtnBestQuality),
                   static_cast<int>(FormTextureOptions::kBtnDefaults), IDOK, IDCANCEL}) {
      HWND button = GetDlgItem(dialog, id);
      fits.push_back(Measure(button, Drawn(fetest::TextOf(button)), ClientWidth(button) - edges));
    }
  });
  form.Unload();
  fetest::CleanSettings();
  ASSERT_FALSE(fits.empty());
  for (const Fit& fit : fits) {
    SCOPED_TRACE(std::string(fit.text.begin(), fit.text.end()));
    EXPECT_GT(fit.width, 0) << "no text measured";
    EXPECT_LE(fit.width, fit.room);
    EXPECT_GE(fit.height, MulDiv(6, dpi, 72) - 1) << "never below 6 points";
  }
}

}  // namespace
