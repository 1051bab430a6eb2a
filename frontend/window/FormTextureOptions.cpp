/*
 * Runs a modal dialog that edits a copy of the texture options, with one row of controls for each
 * entry of TextureOptionRows and a line of buttons below. ShowModal copies the caller's options in
 * and copies them back only after OK. At WM_INITDIALOG the controls are made, laid out and given
 * fonts, in that order, and then filled. ShowOptions and ReadOptions are the two directions
 * between the controls and a TextureOptions, and both walk the same row table as CreateControls
 * and LayOut.
 */
#include "window/FormTextureOptions.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "window/FittedFont.h"
#include "window/TextureOptionRows.h"
#include "window/Window.h"

namespace pelmorui {

namespace {

using Kind = TextureOptionRow::Kind;
using Part = FormTextureOptions::Part;

// The design, in twips. Rows follow each other at a fixed pitch, the buttons below them.
struct Place {
  int left, top, width, height;
};
constexpr int kClientWidth = 7200;
constexpr int kRowsTop = 120;
// Row n, counted from 0, starts at 120 + 600 n twips, so row 2 at 1320. An explanation ends at 315
// + 225 = 540 within its row, which leaves 60 twips before the next.
constexpr int kRowPitch = 600;
// A row's parts, from the row's top.
constexpr Place kWideCheckPlace{120, 30, 6960, 255};
constexpr Place kNarrowPlace{120, 30, 3600, 255};  // a label or a check box beside its box
// Starts 120 twips after the narrow label ends at 3720, and ends at 7080, as do the wide check
// box, the explanation and the Cancel button: this keeps a margin of 120 in the 7200 wide client
// area.
constexpr Place kListPlace{3840, 0, 3240, 315};
constexpr Place kReferencePlace{3840, 0, 900, 315};
constexpr Place kExplanationPlace{420, 315, 6660, 225};
// The buttons, from the rows' end; and the margin below them.
struct ButtonSpec {
  int id;
  const wchar_t* caption;
  DWORD style;
  Place place;
};
// IDCANCEL is the number the dialog manager itself sends for Esc and the title bar's close box, so
// both reach cmdCancel_Click like the button.
constexpr ButtonSpec kButtons[] = {
    {FormTextureOptions::kBtnBestQuality, L"&Best quality", BS_PUSHBUTTON, {120, 120, 1335, 345}},
    {FormTextureOptions::kBtnDefaults, L"&Defaults", BS_PUSHBUTTON, {1575, 120, 1215, 345}},
    {IDOK, L"OK", BS_DEFPUSHBUTTON, {4530, 120, 1215, 345}},
    {IDCANCEL, L"Cancel", BS_PUSHBUTTON, {5865, 120, 1215, 345}},
};
constexpr int kBottomMargin = 120;

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

int RowsEnd() { return kRowsTop + static_cast<int>(TextureOptionRows().size()) * kRowPitch; }
// Uses the first button for the whole line, so all must share its top and height. With four rows:
// 120 + 4 x 600 = 2520, plus 120 + 345 + 120 makes 3105 twips, 207 pixels at 96 dpi.
int ClientHeight() { return RowsEnd() + kButtons[0].place.top + kButtons[0].place.height + kBottomMargin; }

// Where a row's part stands, in twips from the client area's corner; null for none.
const Place* PartPlace(Kind kind, Part part) {
  switch (part) {
    case Part::Main: return kind == Kind::Flag ? &kWideCheckPlace : &kNarrowPlace;
    case Part::Value:
      if (kind == Kind::Choice) return &kListPlace;
      if (kind == Kind::Reference) return &kReferencePlace;
      return nullptr;
    case Part::Explanation: return &kExplanationPlace;
  }
  return nullptr;
}

// The text a control shows for a caption: a single "&" marks the mnemonic and is not drawn.
std::wstring Shown(const std::wstring& caption) {
  std::wstring shown;
  for (size_t i = 0; i < caption.size(); ++i) {
    // "&Best quality" becomes "Best quality" and "&&" becomes "&": the character after the mark is
    // copied without being tested. A mark at the very end has none after it and is kept.
    if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
    shown.push_back(caption[i]);
  }
  return shown;
}

// The dialog manager's own template: no controls and no font; they are made and sized here.
std::vector<WORD> EmptyTemplate() {
  DLGTEMPLATE header{};
  header.style = kDialogStyle;
  // The header is 18 bytes, 9 words; menu, class and title must follow it in that order, and a
  // zero word stands for an empty one.
  std::vector<WORD> words(sizeof header / sizeof(WORD));
  std::memcpy(words.data(), &header, sizeof header);
  words.push_back(0);  // no menu
  words.push_back(0);  // the dialog class
  for (const wchar_t* c = FormTextureOptions::kCaption; *c != 0; ++c) words.push_back(static_cast<WORD>(*c));
  words.push_back(0);
  return words;
}

void DisableDialogScaling(HWND dialog) {
  // Per-monitor v2 would rescale a dialog's controls itself; this one is laid out here.
  using SetBehaviorFn = BOOL(WINAPI*)(HWND, int, int);
  // Looked up at run time, because on a system without this function a direct import would keep
  // the program from loading; there the call is left out.
  static const auto setBehavior = reinterpret_cast<SetBehaviorFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetDialogDpiChangeBehavior")));
  constexpr int kDisableAll = 1;  // DDC_DISABLE_ALL
  if (setBehavior != nullptr) setBehavior(dialog, kDisableAll, kDisableAll);
}

}  // namespace

FormTextureOptions::~FormTextureOptions() {
  // WM_SETFONT does not hand a font over, so the fonts stay this object's to delete and must
  // outlive the controls.
  if (font_ != nullptr) DeleteObject(font_);
  for (HFONT font : fittedFonts_) DeleteObject(font);
}

bool FormTextureOptions::ShowModal(HWND owner, TextureOptions& options) {
  if (hwnd_ != nullptr) return false;  // already open further up this thread
  owner_ = owner;
  options_ = options;
  std::vector<WORD> dialog = EmptyTemplate();
  // Returns after EndDialog. An answer other than IDOK, whether Cancel or a dialog that could not
  // be created, leaves the caller's options untouched.
  INT_PTR answer = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(dialog.data()),
                                           owner, &FormTextureOptions::DialogProc, reinterpret_cast<LPARAM>(this));
  if (answer != IDOK) return false;
  options = options_;
  return true;
}

INT_PTR CALLBACK FormTextureOptions::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    reinterpret_cast<FormTextureOptions*>(lParam)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<FormTextureOptions*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (self == nullptr) return FALSE;
  INT_PTR handled = self->OnMessage(msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    self->hwnd_ = nullptr;
  }
  return handled;
}

INT_PTR FormTextureOptions::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      DisableDialogScaling(hwnd_);
      CreateControls();
      UINT dpi = WindowDpi(hwnd_);
      // Sizes before fonts, as ApplyFonts measures the room in each control; Position later, as it
      // needs the final size.
      LayOut(dpi);
      ApplyFonts(dpi);
      Form_Load();
      Position();
      SetFocus(GetNextDlgTabItem(hwnd_, nullptr, FALSE));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      // Drops the notifications of lists and edit fields. BN_CLICKED is 0, which is also what Esc
      // brings in the high word.
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      if (id == IDOK) cmdOK_Click();
      else if (id == IDCANCEL) cmdCancel_Click();
      else if (id == kBtnBestQuality) cmdBestQuality_Click();
      else if (id == kBtnDefaults) cmdDefaults_Click();
      else {
        const auto rows = TextureOptionRows();
        for (size_t row = 0; row < rows.size(); ++row) {
          // Flag boxes need no handler: BS_AUTOCHECKBOX ticks itself, and ReadOptions asks for the
          // state when it is wanted. A reference box must also switch its field.
          if (rows[row].kind == Kind::Reference && id == ControlId(row, Part::Main)) chkReference_Click(row);
        }
      }
      return TRUE;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      LayOut(HIWORD(wParam));
      ApplyFonts(HIWORD(wParam));
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void FormTextureOptions::CreateControls() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  auto make = [&](int id, const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle) {
    CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, hwnd_,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  };
  // Made in the order of the tab stops: each row's parts, then the buttons.
  const auto rows = TextureOptionRows();
  for (size_t row = 0; row < rows.size(); ++row) {
    const TextureOptionRow& r = rows[row];
    int main = ControlId(row, Part::Main);
    int value = ControlId(row, Part::Value);
    switch (r.kind) {
      case Kind::Flag:
        make(main, L"BUTTON", r.caption, BS_AUTOCHECKBOX | WS_TABSTOP, 0);
        break;
      case Kind::Choice:
        // The label's mnemonic moves to the list after it.
        make(main, L"STATIC", r.caption, SS_LEFT, 0);
        make(value, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0);
        // Added in table order to an unsorted list, so an entry's index in the list is its index
        // in r.items. ShowOptions and ReadOptions depend on that; CBS_SORT would break them.
        for (const ChoiceItem& item : r.items)
          SendMessageW(Control(value), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text));
        break;
      case Kind::Reference:
        make(main, L"BUTTON", r.caption, BS_AUTOCHECKBOX | WS_TABSTOP, 0);
        make(value, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE);
        SendMessageW(Control(value), EM_SETLIMITTEXT, 24, 0);
        break;
    }
    make(ControlId(row, Part::Explanation), L"STATIC", r.explanation, SS_LEFT | SS_NOPREFIX, 0);
  }
  for (const ButtonSpec& b : kButtons) make(b.id, L"BUTTON", b.caption, b.style | WS_TABSTOP, 0);
}

void FormTextureOptions::LayOut(UINT dpi) {
  auto px = [dpi](int twips) { return TwipsToPixels(twips, dpi); };
  RECT frame{0, 0, px(kClientWidth), px(ClientHeight())};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_EXSTYLE)));
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The frame's own metrics decide the client area: make it the design's exactly.
  RECT window{};
  RECT client{};
  GetWindowRect(hwnd_, &window);
  GetClientRect(hwnd_, &client);
  // Adds what the client area lacks. At 96 dpi it should be 480 wide; if the first sizing gives
  // 476, the window grows by 4.
  SetWindowPos(hwnd_, nullptr, 0, 0, (window.right - window.left) + px(kClientWidth) - client.right,
               (window.bottom - window.top) + px(ClientHeight()) - client.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  auto put = [&](HWND control, const Place& p, int top, int extraHeight) {
    SetWindowPos(control, nullptr, px(p.left), px(top + p.top), px(p.width), px(p.height) + extraHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  };
  const auto rows = TextureOptionRows();
  for (size_t row = 0; row < rows.size(); ++row) {
    int top = kRowsTop + static_cast<int>(row) * kRowPitch;
    for (Part part : {Part::Main, Part::Value, Part::Explanation}) {
      const Place* p = PartPlace(rows[row].kind, part);
      if (p == nullptr) continue;
      // A list is given room for its entries below it.
      int extra = (part == Part::Value && rows[row].kind == Kind::Choice)
                      ? px(p->height) * static_cast<int>(rows[row].items.size())
                      : 0;
      // A combo box's height includes its open list. Three entries at 96 dpi: 21 pixels for the
      // field and 63 more below, 84 in all.
      put(RowControl(row, part), *p, top, extra);
    }
  }
  for (const ButtonSpec& b : kButtons) put(Control(b.id), b.place, RowsEnd(), 0);
}

void FormTextureOptions::ApplyFonts(UINT dpi) {
  // The system's message font, as the main window's; a text that does not fit in it gets a
  // font of its own that does.
  LOGFONTW message = MessageFont(dpi);
  HFONT created = CreateFontIndirectW(&message);
  if (created == nullptr) return;
  std::vector<HFONT> fitted;
  // Gives a control the shared message font when its text fits, otherwise a font of its own, noted
  // in fitted for later deletion. If that font cannot be made, the shared one is used.
  auto fit = [&](HWND control, const std::wstring& text, int room) {
    LOGFONTW chosen = FittedFont(control, text, room, message, message, dpi);
    HFONT font = created;
    if (!SameFont(chosen, message)) {
      HFONT own = CreateFontIndirectW(&chosen);
      if (own != nullptr) {
        font = own;
        fitted.push_back(own);
      }
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  };
  const auto rows = TextureOptionRows();
  for (size_t row = 0; row < rows.size(); ++row) {
    const TextureOptionRow& r = rows[row];
    HWND main = RowControl(row, Part::Main);
    fit(main, Shown(r.caption), TextRoom(main, dpi));
    HWND value = RowControl(row, Part::Value);
    if (r.kind == Kind::Choice) {
      // The widest entry beside the drop-down arrow and the field's edges.
      RECT box{};
      GetClientRect(value, &box);
      // The 8 is in pixels at 96 dpi and grows with the DPI: 12 at 144.
      int room = box.right - GetSystemMetrics(SM_CXVSCROLL) - MulDiv(8, static_cast<int>(dpi), 96);
      std::wstring widest;
      int widestWidth = -1;
      for (const ChoiceItem& item : r.items) {
        int width = TextWidth(value, message, item.text);
        if (width > widestWidth) {
          widestWidth = width;
          widest = item.text;
        }
      }
      fit(value, widest, room);
    } else if (value != nullptr) {
      SendMessageW(value, WM_SETFONT, reinterpret_cast<WPARAM>(created), TRUE);
    }
    HWND explanation = RowControl(row, Part::Explanation);
    fit(explanation, r.explanation, TextRoom(explanation, dpi));
  }
  for (const ButtonSpec& b : kButtons) {
    HWND button = Control(b.id);
    fit(button, Shown(b.caption), TextRoom(button, dpi));
  }
  // Deleted only now, when the controls have been moved to the new fonts; earlier, a control could
  // still paint with a deleted one.
  if (font_ != nullptr) DeleteObject(font_);
  for (HFONT old : fittedFonts_) DeleteObject(old);
  font_ = created;
  fittedFonts_ = std::move(fitted);
}

void FormTextureOptions::Position() {
  // Centred over the owner (on a screen without one, in its work area), kept on the screen.
  HWND over = owner_ != nullptr && IsWindowVisible(owner_) ? owner_ : nullptr;
  MONITORINFO screen{};
  screen.cbSize = sizeof screen;
  GetMonitorInfoW(MonitorFromWindow(over != nullptr ? over : hwnd_, MONITOR_DEFAULTTONEAREST), &screen);
  const RECT& work = screen.rcWork;
  RECT centre = work;
  if (over != nullptr) GetWindowRect(over, &centre);
  RECT self{};
  GetWindowRect(hwnd_, &self);
  int width = self.right - self.left;
  int height = self.bottom - self.top;
  // Take a work area from 0 to 1920, an owner from 1600 to 1900 and a dialog 500 wide: centring
  // gives 1500, the inner limit 1420. The outer max wins when the dialog is larger than the work
  // area, so its left and top edges stay visible.
  int left = std::max(work.left, std::min((centre.left + centre.right - width) / 2, work.right - width));
  int top = std::max(work.top, std::min((centre.top + centre.bottom - height) / 2, work.bottom - height));
  SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// keepReferences leaves the reference rows exactly as they stand, with their tick and even a
// half-typed number; cmdBestQuality_Click needs that.
void FormTextureOptions::ShowOptions(const TextureOptions& options, bool keepReferences) {
  const auto rows = TextureOptionRows();
  for (size_t row = 0; row < rows.size(); ++row) {
    const TextureOptionRow& r = rows[row];
    HWND main = RowControl(row, Part::Main);
    HWND value = RowControl(row, Part::Value);
    switch (r.kind) {
      case Kind::Flag:
        SendMessageW(main, BM_SETCHECK, (options.flags & r.flag) != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
      case Kind::Choice: {
        // A value that matches no entry shows the first one, and ReadOptions then returns the
        // first one's value.
        WPARAM index = 0;
        for (size_t i = 0; i < r.items.size(); ++i) {
          if (r.items[i].value == options.*r.choice) index = i;
        }
        SendMessageW(value, CB_SETCURSEL, index, 0);
        break;
      }
      case Kind::Reference: {
        if (keepReferences) break;
        double reference = options.*r.reference;
        // Zero or less means no reference: the box is clear and the field, greyed, offers the
        // suggested text.
        SendMessageW(main, BM_SETCHECK, reference > 0.0 ? BST_CHECKED : BST_UNCHECKED, 0);
        SetWindowTextW(value, reference > 0.0 ? ReferenceText(reference).c_str() : kSuggestedReference);
        // BM_SETCHECK sends no BN_CLICKED, so chkReference_Click does not run and the field is
        // switched here.
        EnableWindow(value, reference > 0.0);
        break;
      }
    }
  }
}

TextureOptions FormTextureOptions::ReadOptions(size_t* badReference) const {
  // Starts from a new TextureOptions, so a row with no usable answer, such as an unticked or
  // unreadable reference, keeps the value it has there.
  TextureOptions options;
  const auto rows = TextureOptionRows();
  for (size_t row = 0; row < rows.size(); ++row) {
    const TextureOptionRow& r = rows[row];
    HWND value = RowControl(row, Part::Value);
    bool checked = r.kind != Kind::Choice && SendMessageW(RowControl(row, Part::Main), BM_GETCHECK, 0, 0) == BST_CHECKED;
    switch (r.kind) {
      case Kind::Flag:
        if (checked) options.flags |= r.flag;
        break;
      case Kind::Choice: {
        auto index = SendMessageW(value, CB_GETCURSEL, 0, 0);
        if (index >= 0 && static_cast<size_t>(index) < r.items.size())
          options.*r.choice = r.items[static_cast<size_t>(index)].value;
        break;
      }
      case Kind::Reference: {
        if (!checked) break;
        std::optional<double> reference = ParseReference(WindowText(value));
        if (reference) options.*r.reference = *reference;
        else if (badReference != nullptr) *badReference = row;
        break;
      }
    }
  }
  return options;
}

void FormTextureOptions::Form_Load() {
  SetWindowTextW(hwnd_, kCaption);
  ShowOptions(options_, false);
}

void FormTextureOptions::cmdBestQuality_Click() {
  // Null, because an unreadable reference is no obstacle here: the reference rows are not written
  // back, so the text stays for cmdOK_Click to judge.
  TextureOptions options = ReadOptions(nullptr);
  ApplyBestQuality(options);
  ShowOptions(options, true);
}

void FormTextureOptions::cmdDefaults_Click() { ShowOptions(TextureOptions{}, false); }

void FormTextureOptions::cmdOK_Click() {
  // One past the last row stands for no bad reference, since ReadOptions leaves the number alone
  // when each ticked one can be read.
  size_t bad = TextureOptionRows().size();
  TextureOptions options = ReadOptions(&bad);
  if (bad < TextureOptionRows().size()) {
    std::wstring text = Shown(TextureOptionRows()[bad].caption) + L": give a number between 0 and 1, such as " +
                        kSuggestedReference + L".";
    MessageBoxW(hwnd_, text.c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
    // Posted: the dialog gives the focus back to its last control once it is active again.
    // Moved there by the dialog manager, the box's text is selected to be typed over.
    PostMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(RowControl(bad, Part::Value)), TRUE);
    return;
  }
  // Reached only when each ticked reference could be read. ShowModal copies options_ to the caller
  // after EndDialog hands it IDOK.
  options_ = options;
  EndDialog(hwnd_, IDOK);
}

void FormTextureOptions::cmdCancel_Click() { EndDialog(hwnd_, IDCANCEL); }

void FormTextureOptions::chkReference_Click(size_t row) {
  HWND value = RowControl(row, Part::Value);
  // The box has already changed its own tick when the click arrives, so this is the new state.
  bool checked = SendMessageW(RowControl(row, Part::Main), BM_GETCHECK, 0, 0) == BST_CHECKED;
  EnableWindow(value, checked);
  // A readable number survives being switched off and on; anything else is replaced by the
  // suggestion.
  if (checked && ParseReference(WindowText(value)) == std::nullopt) SetWindowTextW(value, kSuggestedReference);
}

}  // namespace pelmorui
