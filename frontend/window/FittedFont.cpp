/*
 * Picks a font in which a control's text fits the width it has. ChooseFittedFont holds the
 * decision and sees text only through the measuring function it is given; FittedFont supplies one
 * that calls TextWidth on a real control. TextRoom and MessageFont produce the room and the
 * fallback font that such a call needs.
 */
#include "window/FittedFont.h"

#include <cstdlib>
#include <cwchar>

#include "window/Window.h"

namespace pelmorui {

namespace {
LOGFONTW WithHeight(LOGFONTW font, int pixels) {
  // The sign says character height (negative) or cell height; it is kept.
  font.lfHeight = font.lfHeight < 0 ? -pixels : pixels;
  // Zero lets the width follow the new height.
  font.lfWidth = 0;
  return font;
}
}  // namespace

LOGFONTW ChooseFittedFont(const LOGFONTW& described, const LOGFONTW& message, int room, UINT dpi,
                          const MeasureText& measure) {
  if (measure(described) <= room) return described;
  // Six points are 8 pixels at 96 dpi and 12 at 144.
  const int smallest = MulDiv(6, static_cast<int>(dpi), 72);
  const int size = std::abs(described.lfHeight);

  bool shrunkFits = false;
  // Stands as the fallback when no size in the loop fits.
  LOGFONTW shrunk = WithHeight(described, smallest);
  // Going downwards makes the first hit the largest: from 11 pixels at 96 dpi it tries 10, 9, 8.
  for (int pixels = size - 1; pixels >= smallest; --pixels) {
    LOGFONTW candidate = WithHeight(described, pixels);
    if (measure(candidate) <= room) {
      shrunk = candidate;
      shrunkFits = true;
      break;
    }
  }
  const int messageWidth = measure(message);
  const bool messageFits = messageWidth <= room;
  // On equal heights the described face wins.
  if (shrunkFits && messageFits) return std::abs(message.lfHeight) > std::abs(shrunk.lfHeight) ? message : shrunk;
  if (shrunkFits) return shrunk;
  if (messageFits) return message;
  return messageWidth < measure(shrunk) ? message : shrunk;
}

int TextWidth(HWND control, const LOGFONTW& font, const std::wstring& text) {
  HDC dc = GetDC(control);
  HFONT created = CreateFontIndirectW(&font);
  HGDIOBJ old = SelectObject(dc, created);
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  // The font must leave the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(created);
  ReleaseDC(control, dc);
  return extent.cx;
}

LOGFONTW FittedFont(HWND control, const std::wstring& text, int room, const LOGFONTW& described,
                    const LOGFONTW& message, UINT dpi) {
  return ChooseFittedFont(described, message, room, dpi,
                          [&](const LOGFONTW& font) { return TextWidth(control, font, text); });
}

int TextRoom(HWND control, UINT dpi) {
  RECT client{};
  GetClientRect(control, &client);
  int room = client.right - client.left;
  wchar_t cls[16] = {};
  GetClassNameW(control, cls, 16);
  // Controls other than buttons offer their entire client width.
  if (_wcsicmp(cls, L"Button") != 0) return room;
  LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
  bool box = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
             type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  // The box of 13 pixels at 96 dpi and the gap after it; a push button's edges and focus frame.
  return room - MulDiv(box ? 20 : 8, static_cast<int>(dpi), 96);
}

LOGFONTW MessageFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  LOGFONTW font = metrics.lfMessageFont;
  UINT systemDpi = WindowDpi(nullptr);
  // The metrics are taken as being for the system DPI: a height of -12 at 96 becomes -18 at 144.
  if (systemDpi != dpi) font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(systemDpi));
  return font;
}

bool SameFont(const LOGFONTW& a, const LOGFONTW& b) {
  return a.lfHeight == b.lfHeight && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
         _wcsicmp(a.lfFaceName, b.lfFaceName) == 0;
}

}  // namespace pelmorui
