/*
 * Shows a modal About window made of plain windows: a popup form holds one picture part, and the
 * labels are children of that picture. ShowModal creates the windows, sizes them with Layout,
 * fills them with Form_Load, disables the thread's other windows and runs its own message loop
 * until the form is gone. Clicks on the picture or a label arrive in PartProc, which passes the
 * control number to Clicked; a link opens its address, the rest call Unload. Unload enables the
 * other windows again and destroys the form, and WM_NCDESTROY then frees the picture and the label
 * fonts.
 */
#include "window/FormAbout.h"

#include <windowsx.h>
#include <shellapi.h>

#include <cmath>
#include <cwchar>

#include "resource.h"
#include "window/FittedFont.h"
#include "window/ProgramIdentity.h"

namespace pelmorui {

namespace {

constexpr wchar_t kPartClass[] = L"PelmorUI.FormAbout.Part";

// The design, in twips.
constexpr int kFormWidth = 7695;
// A twip is 1/1440 inch, 15 to a pixel at 96 dpi, so the form is 513 x 264 pixels there.
constexpr int kFormHeight = 3960;

struct Place {
  int id;
  int left, top, width, height;
  const wchar_t* text;  // the design text; the load routine sets the two that are empty
};

// At 96 dpi 7470 x 3735 twips make 498 x 249 pixels, the size of the logo bitmap, so PaintPicture
// can copy it unscaled. Changing either number makes it stretch at 96 dpi too.
constexpr Place kBackgroundPlace{FormAbout::kBackground, 120, 120, 7470, 3735, L""};

// Positions count from the picture's corner, not the form's, since the labels are its children. A
// new entry is created, placed and given a font from this table, but its click needs a case in
// Clicked.
constexpr Place kLabels[] = {
    {FormAbout::kLblAppName, 4080, 480, 3015, 255, L""},
    {FormAbout::kLblVersion, 4080, 720, 3015, 255, L""},
    {FormAbout::kLabel1, 4080, 1320, 3015, 255, L"A Dungeon Siege Development Utility"},
    {FormAbout::kLabel2, 4080, 1560, 3015, 255, L"from Corvalen"},
    {FormAbout::kUrlCorvalen, 4080, 1800, 3015, 255, FormAbout::kMakerAddress},
    {FormAbout::kLabel3, 4080, 2520, 3015, 255, L"Based upon a tool originally created by"},
    {FormAbout::kLabel4, 4080, 2760, 3015, 255, L"The Pelmor developers"},
    {FormAbout::kUrlNolt, 4080, 3000, 3015, 255, FormAbout::kCommunityAddress},
};

bool IsLink(int id) { return id == FormAbout::kUrlCorvalen || id == FormAbout::kUrlNolt; }

// Converts in two passes, the first only to learn the size. With length -1 that size counts the
// terminating null: "abc" gives 4, and the last resize cuts the result back to 3. A failed first
// call gives an empty string.
std::string ToAnsi(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string ansi(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, ansi.data(), size, nullptr, nullptr);
  ansi.resize(static_cast<size_t>(size - 1));
  return ansi;
}

// The window's default font, the one the design's texts were laid out for: MS Sans Serif,
// 8 points, at the window's DPI.
LOGFONTW DefaultFont(UINT dpi) {
  LOGFONTW font{};
  // A negative height asks for the character height without internal leading. At 96 dpi MulDiv(8,
  // 96, 72) rounds 10.67 to 11, so lfHeight is -11.
  font.lfHeight = -MulDiv(8, static_cast<int>(dpi), 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  wcscpy(font.lfFaceName, L"MS Sans Serif");
  return font;
}

struct HeldOff {
  HWND self;
  std::vector<HWND>* windows;
};

BOOL CALLBACK HoldOff(HWND hwnd, LPARAM param) {
  auto* held = reinterpret_cast<HeldOff*>(param);
  // Windows that are already disabled are not recorded, so Unload does not enable something that
  // was disabled before the form opened.
  if (hwnd != held->self && IsWindowEnabled(hwnd)) {
    held->windows->push_back(hwnd);
    EnableWindow(hwnd, FALSE);
  }
  return TRUE;
}

}  // namespace

FormAbout::~FormAbout() {
  // Must happen in this destructor: while it runs, messages still reach this class's OnMessage,
  // which frees the picture and the fonts at WM_NCDESTROY.
  if (IsLoaded()) Unload();
}

void FormAbout::ShowModal() {
  // Already open: its own loop is running further up this thread.
  if (IsLoaded()) return;

  HINSTANCE instance = GetModuleHandleW(nullptr);
  ClassInfo cls{};
  cls.name = kClassName;
  cls.icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_PELMORUI), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON),
                                           GetSystemMetrics(SM_CYICON), LR_SHARED));
  cls.smallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_PELMORUI),
                                                IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  cls.background = GetSysColorBrush(COLOR_ACTIVEBORDER);
  if (!CreateWindowFor(cls, WS_POPUP | WS_CLIPCHILDREN, 0, L"", 0, 0, 0, 0, nullptr, nullptr)) {
    return;
  }

  WNDCLASSEXW part{};
  part.cbSize = sizeof part;
  if (!GetClassInfoExW(instance, kPartClass, &part)) {
    part.lpfnWndProc = &FormAbout::PartProc;
    part.hInstance = instance;
    part.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    part.lpszClassName = kPartClass;
    RegisterClassExW(&part);
  }
  background_ = CreatePart(hwnd(), kBackground, kBackgroundPlace.text);
  for (const Place& label : kLabels) CreatePart(background_, label.id, label.text);
  // Must come before Form_Load, which centres the form by its real size and, by setting label
  // texts, has fonts fitted to the labels' real widths.
  Layout(WindowDpi(hwnd()));

  Form_Load();

  disabled_.clear();
  HeldOff held{hwnd(), &disabled_};
  // Lists the thread's top-level windows; their children take no input either once the parent is
  // disabled.
  EnumThreadWindows(GetCurrentThreadId(), &HoldOff, reinterpret_cast<LPARAM>(&held));

  ShowWindow(hwnd(), SW_SHOWNORMAL);
  UpdateWindow(hwnd());
  SetForegroundWindow(hwnd());

  MSG msg;
  // Takes messages for all windows of the thread, so the others go on painting. A handler that
  // reaches Unload destroys the form, and this test then ends the loop.
  while (IsLoaded()) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The program is ending: close, and leave the quit for the outer loop.
      Unload();
      // GetMessageW has already removed WM_QUIT from the queue; without posting it again the outer
      // loop would go on running.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got == -1) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (IsLoaded()) Unload();
}

void FormAbout::Unload() {
  // Give the other windows back first, so that activation returns to them.
  for (HWND held : disabled_) {
    if (IsWindow(held)) EnableWindow(held, TRUE);
  }
  disabled_.clear();
  if (IsLoaded()) DestroyWindow(hwnd());
}

HWND FormAbout::CreatePart(HWND parent, int id, const wchar_t* text) {
  // The control number travels in the menu argument, and the form's address as the creation
  // parameter that PartProc stores. The size stays zero until Layout.
  return CreateWindowExW(0, kPartClass, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), this);
}

void FormAbout::Layout(UINT dpi) {
  auto px = [dpi](int twips) { return TwipsToPixels(twips, dpi); };
  RECT rect;
  GetWindowRect(hwnd(), &rect);
  SetWindowPos(hwnd(), nullptr, rect.left, rect.top, px(kFormWidth), px(kFormHeight),
               SWP_NOZORDER | SWP_NOACTIVATE);
  const Place& b = kBackgroundPlace;
  MoveWindow(background_, px(b.left), px(b.top), px(b.width), px(b.height), TRUE);
  for (const Place& label : kLabels) {
    MoveWindow(GetDlgItem(background_, label.id), px(label.left), px(label.top), px(label.width),
               px(label.height), TRUE);
  }
  // A second pass, because FitLabel reads the client width that the first has just set.
  for (const Place& label : kLabels) FitLabel(GetDlgItem(background_, label.id));
}

void FormAbout::FitLabel(HWND label) {
  if (label == nullptr) return;
  UINT dpi = WindowDpi(hwnd());
  RECT client{};
  GetClientRect(label, &client);
  LOGFONTW chosen = FittedFont(label, WindowText(label), client.right, DefaultFont(dpi), MessageFont(dpi), dpi);
  HFONT font = CreateFontIndirectW(&chosen);
  int id = GetDlgCtrlID(label);
  auto old = labelFonts_.find(id);
  // The map owns one font per label, so the one being replaced is deleted here. The parts only
  // borrow the handle while painting.
  if (old != labelFonts_.end()) DeleteObject(old->second);
  labelFonts_[id] = font;
  InvalidateRect(label, nullptr, FALSE);
}

HFONT FormAbout::LabelFont(int id) const {
  auto found = labelFonts_.find(id);
  return found != labelFonts_.end() ? found->second : nullptr;
}

void FormAbout::Form_Load() {
  // 1. A third of the free height above the window, two thirds below; centred across.
  UINT dpi = WindowDpi(hwnd());
  // Worked through at 96 dpi: 15 twips to the pixel; on a 1920 x 1080 screen the 513 x 264 form
  // goes to left (1920 - 513) / 2 = 703.5, rounded to 704, and top (1080 - 264) / 3 = 272.
  float twipsPerPixel = 1440.0f / static_cast<float>(dpi);
  RECT outer;
  GetWindowRect(hwnd(), &outer);
  float screenWidth = static_cast<float>(GetSystemMetrics(SM_CXSCREEN)) * twipsPerPixel;
  float screenHeight = static_cast<float>(GetSystemMetrics(SM_CYSCREEN)) * twipsPerPixel;
  float width = static_cast<float>(outer.right - outer.left) * twipsPerPixel;
  float height = static_cast<float>(outer.bottom - outer.top) * twipsPerPixel;
  float top = (screenHeight - height) / 3.0f;
  float left = (screenWidth - width) / 2.0f;
  SetWindowPos(hwnd(), nullptr, static_cast<int>(std::lround(left / twipsPerPixel)),
               static_cast<int>(std::lround(top / twipsPerPixel)), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  // 2. The frame lines are drawn from the client size whenever the window paints.
  // 3.-5. Caption and texts.
  SetWindowTextW(hwnd(), (std::wstring(L" About ") + kAppTitle).c_str());
  // Setting a text sends WM_SETTEXT to the part, which fits the label's font again, so no separate
  // call is needed here.
  SetDlgItemTextW(background_, kLblAppName, kAppTitle);
  SetDlgItemTextW(background_, kLblVersion, (L"Version: " + VersionText()).c_str());

  // 6.-8. The picture and the links' pointing hand.
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (picture_ != nullptr) DeleteObject(picture_);
  picture_ = static_cast<HBITMAP>(
      LoadImageW(instance, MAKEINTRESOURCEW(IDB_ABOUT_LOGO), IMAGE_BITMAP, 0, 0, 0));
  // Number 101 is also the logo's, but resources are looked up by type as well, so the two do not
  // clash. LR_SHARED leaves the cursor to the system; it must not be destroyed.
  hand_ = static_cast<HCURSOR>(
      LoadImageW(instance, MAKEINTRESOURCEW(IDC_LINK_HAND), IMAGE_CURSOR, 0, 0, LR_SHARED));
  InvalidateRect(hwnd(), nullptr, TRUE);
}

void FormAbout::PaintFrame(HDC dc) const {
  RECT client;
  GetClientRect(hwnd(), &client);
  int w = client.right;
  int h = client.bottom;
  struct Line {
    int x1, y1, x2, y2, colour;
  };
  // Light top and left edges against dark right and bottom ones: a raised frame.
  const Line lines[] = {
      {0, 1, w - 2, 1, COLOR_3DHILIGHT},
      {1, 0, 1, h, COLOR_3DHILIGHT},
      {w - 1, 1, w - 1, h, COLOR_3DDKSHADOW},
      {0, h - 1, w, h - 1, COLOR_3DDKSHADOW},
  };
  // The dark lines come last and cover the light ones where they meet. With a pen 2 pixels wide
  // they run at 1 and at size - 1, not on the outermost coordinates.
  for (const Line& line : lines) {
    HPEN pen = CreatePen(PS_SOLID, 2, GetSysColor(line.colour));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, line.x1, line.y1, nullptr);
    LineTo(dc, line.x2, line.y2);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

// Draws in the coordinates of background_, whichever window dc belongs to. The labels rely on
// this: they shift the origin and call it to get the piece of picture beneath them.
void FormAbout::PaintPicture(HDC dc) const {
  RECT box;
  GetClientRect(background_, &box);
  FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
  if (picture_ == nullptr) return;
  BITMAP info{};
  GetObjectW(picture_, sizeof info, &info);
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, picture_);
  if (info.bmWidth == box.right && info.bmHeight == box.bottom) {
    BitBlt(dc, 0, 0, box.right, box.bottom, source, 0, 0, SRCCOPY);
  } else {
    // Away from 96 dpi the picture grows with the box it fills.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, 0, 0, box.right, box.bottom, source, 0, 0, info.bmWidth, info.bmHeight,
               SRCCOPY);
  }
  SelectObject(source, old);
  DeleteDC(source);
}

LRESULT FormAbout::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd(), &ps);
      PaintFrame(dc);
      EndPaint(hwnd(), &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      // The form gets clicks only on the strip the picture leaves free, at 96 dpi 8 pixels at left
      // and top and 7 at right and bottom. The capture brings the release here even when the
      // button comes up outside.
      SetCapture(hwnd());
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd()) {
        ReleaseCapture();
        RECT client;
        GetClientRect(hwnd(), &client);
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (PtInRect(&client, at)) Form_Click();
      }
      return 0;
    case WM_KEYDOWN:
      // A window without a title bar still closes from the keyboard.
      if (wParam == VK_ESCAPE) Unload();
      return 0;
    case WM_CLOSE:
      Unload();
      return 0;
    case WM_DPICHANGED: {
      Layout(HIWORD(wParam));
      auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd(), nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      InvalidateRect(hwnd(), nullptr, TRUE);
      return 0;
    }
    // The last message: the children are already destroyed, so no label still paints with these
    // fonts. hand_ is left alone as a shared cursor.
    case WM_NCDESTROY:
      if (picture_ != nullptr) DeleteObject(picture_);
      picture_ = nullptr;
      for (auto& [id, font] : labelFonts_) DeleteObject(font);
      labelFonts_.clear();
      background_ = nullptr;
      break;
    default:
      break;
  }
  return DefaultProc(msg, wParam, lParam);
}

LRESULT CALLBACK FormAbout::PartProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* form = reinterpret_cast<FormAbout*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  int id = GetDlgCtrlID(hwnd);
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (id == kBackground) {
        form->PaintPicture(dc);
      } else {
        // Transparent: the picture under the label first, then its text centred on it.
        RECT at;
        GetWindowRect(hwnd, &at);
        MapWindowPoints(nullptr, form->background_, reinterpret_cast<POINT*>(&at), 2);
        POINT origin;
        // At 96 dpi the first label lies at 272, 32 in the picture. With the origin at -272, -32
        // the picture's pixel 272, 32 lands on the label's 0, 0 and the rest is clipped.
        SetViewportOrgEx(dc, -at.left, -at.top, &origin);
        form->PaintPicture(dc);
        SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
        RECT client;
        GetClientRect(hwnd, &client);
        std::wstring text = WindowText(hwnd);
        HGDIOBJ oldFont = SelectObject(dc, form->LabelFont(id));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        // One line: the label's font is chosen so that the whole text fits it.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client,
                  DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, oldFont);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETTEXT: {
      // The text must be stored first, since FitLabel reads it back from the window.
      LRESULT result = DefWindowProcW(hwnd, msg, wParam, lParam);
      if (id != kBackground) form->FitLabel(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      return result;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(form->LabelFont(id));
    case WM_SETCURSOR:
      if (IsLink(id) && LOWORD(lParam) == HTCLIENT && form->hand_ != nullptr) {
        SetCursor(form->hand_);
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN:
      SetCapture(hwnd);
      return 0;
    case WM_LBUTTONUP:
      // A click is a press and a release on the same part, as a button counts it.
      if (GetCapture() == hwnd) {
        ReleaseCapture();
        RECT client;
        GetClientRect(hwnd, &client);
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Clicked may destroy this very window through Unload, so nothing after it may use hwnd.
        if (PtInRect(&client, at)) form->Clicked(id);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void FormAbout::Clicked(int id) {
  switch (id) {
    case kBackground: Background_Click(); break;
    case kLblAppName: lblAppName_Click(); break;
    case kLblVersion: lblVersion_Click(); break;
    case kLabel1: Label1_Click(); break;
    case kLabel2: Label2_Click(); break;
    case kUrlCorvalen: urlCorvalen_Click(); break;
    case kLabel3: Label3_Click(); break;
    case kLabel4: Label4_Click(); break;
    case kUrlNolt: urlNolt_Click(); break;
    default: break;
  }
}

// A link's text is the address it opens, in the default handler; the window stays open.
void FormAbout::OpenAddress(HWND label) {
  std::string address = ToAnsi(WindowText(label));
  ShellExecuteA(nullptr, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void FormAbout::urlCorvalen_Click() { OpenAddress(GetDlgItem(background_, kUrlCorvalen)); }
void FormAbout::urlNolt_Click() { OpenAddress(GetDlgItem(background_, kUrlNolt)); }

// Unload destroys the window while its click is still being handled; ShowModal returns once the
// handler has finished and its loop tests IsLoaded.
void FormAbout::Form_Click() { Unload(); }
void FormAbout::Background_Click() { Unload(); }
void FormAbout::lblAppName_Click() { Unload(); }
void FormAbout::lblVersion_Click() { Unload(); }
void FormAbout::Label1_Click() { Unload(); }
void FormAbout::Label2_Click() { Unload(); }
void FormAbout::Label3_Click() { Unload(); }
void FormAbout::Label4_Click() { Unload(); }

}  // namespace pelmorui
