#pragma once
// Fonts that show a control's whole text on one line in the fonts actually present. A layout
// is made for one font; where a wider face stands in for it (a system without it, or Wine
// without its own fonts), the text is drawn in the same face at the largest size that fits,
// never below 6 points, or in the system's message font when that fits at a larger size.

#include <windows.h>

#include <functional>
#include <string>

namespace pelmorui {

// The width of one text in a font, in pixels.
using MeasureText = std::function<int(const LOGFONTW& font)>;

// The font for a text of room pixels: the described one when the text fits in it; otherwise
// the larger of the described face at the largest size that fits and the message font if it
// fits; when nothing fits, the narrower of the described face at 6 points and the message font.
LOGFONTW ChooseFittedFont(const LOGFONTW& described, const LOGFONTW& message, int room, UINT dpi,
                          const MeasureText& measure);

// The same, measured with GetTextExtentPoint32 on a control's device context.
LOGFONTW FittedFont(HWND control, const std::wstring& text, int room, const LOGFONTW& described,
                    const LOGFONTW& message, UINT dpi);

// The width of text in font on the control's device context.
int TextWidth(HWND control, const LOGFONTW& font, const std::wstring& text);

// The room a control gives its text: the client width, less the box of a check box and the
// edges of a push button.
int TextRoom(HWND control, UINT dpi);

// The system's message font at the given DPI.
LOGFONTW MessageFont(UINT dpi);

// Whether two fonts are the same face at the same size.
bool SameFont(const LOGFONTW& a, const LOGFONTW& b);

}  // namespace pelmorui
