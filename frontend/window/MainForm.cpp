/*
 * Builds the main window from one table of controls, keeps its fonts and layout in step with the
 * DPI, and turns window messages into calls of the event handlers. Load creates the window, then
 * the controls, then sets fonts and layout, and lets Form_Load restore the settings; Unload has
 * Form_Unload store them while the controls still exist. OnMessage passes commands to OnCommand,
 * which calls the _Click handlers. The handlers share folderEdited_, which decides whether the
 * typed text or the selected entry is the folder, and options_, the saved texture options, which
 * EffectiveOptions narrows to what the converter library offers. A running batch postpones the
 * unload and blocks the texture options.
 */
#include "window/MainForm.h"

#include <commctrl.h>
#include <ole2.h>

#include <cmath>

#include "conversion/BatchWorker.h"
#include "conversion/ConverterLibrary.h"
#include "conversion/RuntimeError.h"
#include "resource.h"
#include "window/BrowseDirectorysOnly.h"
#include "window/FittedFont.h"
#include "window/FormAbout.h"
#include "window/FormTextureOptions.h"
#include "window/ProgramIdentity.h"
#include "window/Settings.h"
#include "window/ShellIntegration.h"
#include "window/TextureSettings.h"

namespace pelmorui {

namespace {

constexpr wchar_t kClassName[] = L"PelmorUI.MainForm";
constexpr wchar_t kSection[] = L"Settings";
// Client area in twips, 1440 to the inch: at 96 DPI 9000 by 3480 twips are 600 by 232 pixels.
constexpr int kClientWidthTwips = 9000;
constexpr int kClientHeightTwips = 3480;
constexpr DWORD kFrameStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// One row per child control. CreateControls, ApplyFont, FitTexts and LayOut all walk this table,
// so a new control needs only a row here. The tabIndex values must be distinct and run from 0
// without a gap, because CreateControls places just the indexes below the table's size.
struct ControlSpec {
  int id;
  const wchar_t* cls;
  const wchar_t* caption;
  DWORD style;
  DWORD exStyle;
  int left, top, width, height;  // twips
  int tabIndex;
};

// In the order the controls are created.
constexpr ControlSpec kControls[] = {
    {MainForm::kChkRemove, L"BUTTON", L"Remove Original PSD File", BS_AUTOCHECKBOX | WS_TABSTOP, 0,
     360, 1320, 2655, 255, 6},
    {MainForm::kChkRecursion, L"BUTTON", L"Process Sub-Folders", BS_AUTOCHECKBOX | WS_TABSTOP, 0,
     360, 960, 2655, 255, 5},
    {MainForm::kBtnBrowse, L"BUTTON", L"...", BS_PUSHBUTTON | WS_TABSTOP, 0, 6960, 480, 375, 315, 4},
    {MainForm::kTxtStatus, L"EDIT", L"",
     ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_NOHIDESEL | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE,
     120, 1920, 8775, 1455, 3},
    {MainForm::kLstFolders, L"COMBOBOX", L"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 0,
     120, 480, 6735, 315, 1},
    {MainForm::kBtnConvert, L"BUTTON", L"Convert", BS_PUSHBUTTON | WS_TABSTOP, 0, 7680, 480, 1215, 300, 0},
    {MainForm::kLabel1, L"STATIC", L"File/Folder to Convert:", SS_LEFT | SS_NOPREFIX, 0, 120, 240, 3735, 255,
     2},
};

// Form_Load and Form_Unload must build the same names: 0 gives "Folder0", the entry at the top of
// the list.
std::wstring FolderKey(int16_t n) { return L"Folder" + std::to_wstring(n); }

// "0" and "1" are the states the program writes; anything else counts as the default.
bool ReadCheckSetting(const wchar_t* key, bool fallback) {
  // A missing value comes back as the fallback's own text, so both a missing and a damaged entry
  // end as the fallback: a stored "yes" with fallback true gives true.
  std::wstring value = ReadSetting(kProductName, kSection, key, fallback ? L"1" : L"0");
  if (value == L"1") return true;
  if (value == L"0") return false;
  return fallback;
}

}  // namespace

MainForm::MainForm() = default;

// Destroys the window here, while this class's message overrides still apply; in the base
// destructor they no longer would. Form_Unload is not run, so this path saves no settings.
MainForm::~MainForm() {
  if (IsLoaded()) DestroyWindow(hwnd());
}

// Null when the window is not loaded.
HWND MainForm::Control(int id) const { return IsLoaded() ? GetDlgItem(hwnd(), id) : nullptr; }

void MainForm::Load() {
  if (IsLoaded()) return;
  // No window exists yet, so this DPI only gives a first size. It is read again from the window
  // once that is created, as the window's own DPI may differ.
  UINT dpi = WindowDpi(nullptr);
  RECT frame{0, 0, TwipsToPixels(kClientWidthTwips, dpi), TwipsToPixels(kClientHeightTwips, dpi)};
  AdjustWindowRectEx(&frame, kFrameStyle, TRUE, 0);

  HINSTANCE instance = GetModuleHandleW(nullptr);
  ClassInfo cls{};
  cls.name = kClassName;
  cls.icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_PELMORUI), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  cls.smallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_PELMORUI), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  cls.background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);

  menu_ = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, kMnuFileExit, L"Exit");
  HMENU options = CreatePopupMenu();
  AppendMenuW(options, MF_STRING, kMnuFileShell, L"Integrate With Shell");
  AppendMenuW(options, MF_STRING, kMnuTextureOptions, L"&Texture Options...");
  HMENU help = CreatePopupMenu();
  AppendMenuW(help, MF_STRING, kMnuHelpAbout, L"About ...");
  AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"File");
  AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(options), L"Options");
  AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(help), L"Help");

  // A menu belongs to the window only once the window exists, so on failure it is destroyed here.
  // The error code is read first, before DestroyMenu can change it.
  if (!CreateWindowFor(cls, kFrameStyle, 0, L"", CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                       frame.bottom - frame.top, nullptr, menu_)) {
    DWORD code = GetLastError();
    DestroyMenu(menu_);
    menu_ = nullptr;
    throw SystemError(code);
  }
  CreateControls();
  dpi = WindowDpi(hwnd());
  // The order matters: the combo box takes its height from its font, so the font precedes the
  // layout, and FitTexts needs the final control sizes.
  ApplyFont(dpi);
  LayOut(dpi);
  FitTexts(dpi);

  // This reference is the window's own and is released in OnDestroyed; OLE holds another until
  // RevokeDragDrop in OnDestroy.
  dropTarget_ = new DropTarget(*this);
  RegisterDragDrop(hwnd(), dropTarget_);

  // Clears loading_ even when Form_Load throws. While it is set, OnCommand does not take changes
  // of the folder text for typing by the user.
  struct Flag {
    bool& flag;
    ~Flag() { flag = false; }
  } guard{loading_};
  loading_ = true;
  Form_Load();
}

void MainForm::Show() {
  Load();
  ShowWindow(hwnd(), SW_SHOW);
  UpdateWindow(hwnd());
}

void MainForm::Unload() {
  if (!IsLoaded()) return;
  if (batch_) {
    // The window goes at once; the batch ends after the file under way and writes its
    // summary, and then the unload runs.
    closeAfterBatch_ = true;
    batch_->RequestStop();
    ShowWindow(hwnd(), SW_HIDE);
    return;
  }
  // Reads the controls to save the settings, so it has to run before the window and its controls
  // are destroyed.
  Form_Unload();
  DestroyWindow(hwnd());
}

void MainForm::CreateControls() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const ControlSpec& c : kControls) {
    // The 10 by 10 size is a placeholder; LayOut sets the real position and size.
    CreateWindowExW(c.exStyle, c.cls, c.caption, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | c.style, 0, 0, 10, 10, hwnd(),
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
  }
  // Tab order is the order of the controls among their siblings.
  for (int tab = 0; tab < static_cast<int>(std::size(kControls)); ++tab) {
    // Each control in turn goes to the bottom of the Z order, so index 0 (Convert) ends on top and
    // index 6 at the bottom. Tab then moves from Convert to the folder box, past the label, which
    // is no tab stop, to the log and the browse button.
    for (const ControlSpec& c : kControls) {
      if (c.tabIndex == tab)
        SetWindowPos(Control(c.id), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
  // No limit below the system's: the log trims itself.
  SendMessageW(Control(kTxtStatus), EM_SETLIMITTEXT, 0, 0);
  // Lets the open list show the whole history without scrolling.
  SendMessageW(Control(kLstFolders), CB_SETMINVISIBLE, kHistoryCap, 0);
}

// Controls do not own the font they are given. The old one is therefore deleted only after every
// control has the new one, and a failed creation leaves the old one in use. This also puts the
// shared font on controls that had a fitted one, so FitTexts must follow.
void MainForm::ApplyFont(UINT dpi) {
  // The window's font is the system's message font; a label, button or check box whose text
  // does not fit in it gets a font of its own that does.
  LOGFONTW message = MessageFont(dpi);
  HFONT created = CreateFontIndirectW(&message);
  if (created == nullptr) return;
  for (const ControlSpec& c : kControls) SendMessageW(Control(c.id), WM_SETFONT, reinterpret_cast<WPARAM>(created), FALSE);
  if (font_ != nullptr) DeleteObject(font_);
  font_ = created;
}

void MainForm::FitTexts(UINT dpi) {
  std::vector<HFONT> fitted;
  LOGFONTW message = MessageFont(dpi);
  for (const ControlSpec& c : kControls) {
    // The log and the folder box have changing contents rather than a fixed caption, so they keep
    // the shared font.
    if (c.id == kTxtStatus || c.id == kLstFolders) continue;
    HWND control = Control(c.id);
    LOGFONTW chosen = FittedFont(control, c.caption, TextRoom(control, dpi), message, message, dpi);
    HFONT font = font_;
    // A control whose text fits uses font_ itself. Only fonts created here go into the fitted
    // list; otherwise font_ would be deleted along with them.
    if (!SameFont(chosen, message)) {
      font = CreateFontIndirectW(&chosen);
      if (font == nullptr) font = font_;
      else fitted.push_back(font);
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  // By now every control has its new font, so none of the old fitted fonts is still in use.
  for (HFONT old : fittedFonts_) DeleteObject(old);
  fittedFonts_ = std::move(fitted);
}

void MainForm::LayOut(UINT dpi) {
  // The client area first: the menu bar's height is only known once the window exists.
  RECT window{};
  RECT client{};
  GetWindowRect(hwnd(), &window);
  GetClientRect(hwnd(), &client);
  // Window size minus client size is the frame, to which the wanted client size is added. With a
  // window 596 wide, a client area of 580 and 600 wanted, the result is 616.
  int width = (window.right - window.left) + TwipsToPixels(kClientWidthTwips, dpi) - client.right;
  int height = (window.bottom - window.top) + TwipsToPixels(kClientHeightTwips, dpi) - client.bottom;
  SetWindowPos(hwnd(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  for (const ControlSpec& c : kControls) {
    int h = TwipsToPixels(c.height, dpi);
    // A combo box's height includes its open list: at 96 DPI 21 pixels plus 8 times 21 make 189.
    if (c.id == kLstFolders) h += TwipsToPixels(c.height, dpi) * kHistoryCap;  // with its drop-down list
    SetWindowPos(Control(c.id), nullptr, TwipsToPixels(c.left, dpi), TwipsToPixels(c.top, dpi),
                 TwipsToPixels(c.width, dpi), h, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The closed combo box is as tall as the browse button beside it.
  HWND combo = Control(kLstFolders);
  int wanted = TwipsToPixels(315, dpi);
  // The closed part ignores the height given to SetWindowPos and follows the height of its
  // selection field, item -1. That field is changed by the difference: 23 pixels actual, 21 wanted
  // and a field of 15 give 13. The second pass measures again and corrects what is left; a field
  // height of 0 or CB_ERR ends the attempt.
  for (int attempt = 0; attempt < 2; ++attempt) {
    RECT r{};
    GetWindowRect(combo, &r);
    int actual = r.bottom - r.top;
    if (actual == wanted) break;
    auto field = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    if (field <= 0) break;
    SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field + wanted - actual);
  }
  InvalidateRect(hwnd(), nullptr, TRUE);
}

// Draws a two-tone separator along the top of the client area, a dark line in row 0 and a light
// one 15 twips lower, which is row 1 at 96 DPI.
void MainForm::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd(), &ps);
  RECT client{};
  GetClientRect(hwnd(), &client);
  int second = TwipsToPixels(15, WindowDpi(hwnd()));
  RECT dark{0, 0, client.right, 1};
  RECT light{0, second, client.right, second + 1};
  FillRect(dc, &dark, GetSysColorBrush(COLOR_3DDKSHADOW));
  FillRect(dc, &light, GetSysColorBrush(COLOR_3DHILIGHT));
  EndPaint(hwnd(), &ps);
}

// A case that returns has dealt with the message completely; one that breaks lets DefaultProc see
// it as well.
LRESULT MainForm::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      if (OnCommand(LOWORD(wParam), HIWORD(wParam), lParam != 0)) return 0;
      break;
    // A read-only edit control asks for its colours with this message, not with WM_CTLCOLOREDIT.
    // The brush returned belongs to the system and must not be deleted.
    case WM_CTLCOLORSTATIC:
      // The log is read-only, but it reads like a document: window colours.
      if (reinterpret_cast<HWND>(lParam) == Control(kTxtStatus)) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_INITMENUPOPUP:
      OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
      break;
    case WM_ACTIVATE:
      // On deactivation the focus is noted while a child still has it. On activation Windows gives
      // the focus to the frame, and WM_SETFOCUS then passes it back to that child.
      if (LOWORD(wParam) == WA_INACTIVE) RememberFocus();
      break;
    case WM_SETFOCUS:
      RestoreFocus();
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case kMsgBatchLog:
      AppendBatchLog();
      return 0;
    case WM_TIMER:
      if (wParam == kBatchLogTimer) {
        AppendBatchLog();
        return 0;
      }
      break;
    case WM_CLOSE:
      // The default handling would destroy the window at once, without saving the settings or
      // waiting for a batch.
      Unload();
      return 0;
    case WM_DESTROY:
      OnDestroy();
      break;
    default:
      break;
  }
  return DefaultProc(msg, wParam, lParam);
}

// Menu commands arrive with a zero lParam, notifications from controls with the control's handle;
// fromControl tells the two apart.
bool MainForm::OnCommand(int id, int code, bool fromControl) {
  if (!fromControl) {
    if (id == static_cast<int>(kMnuFileExit)) mnuFileExit_Click();
    else if (id == static_cast<int>(kMnuFileShell)) mnuFileShell_Click();
    else if (id == static_cast<int>(kMnuHelpAbout)) mnuHelpAbout_Click();
    else if (id == static_cast<int>(kMnuTextureOptions)) mnuTextureOptions_Click();
    return true;
  }
  if (id == kLstFolders) {
    if (code == CBN_SELCHANGE) {
      // Cleared before the handler runs, because FolderText reads it to choose the selected entry
      // over the edit field.
      folderEdited_ = false;
      lstFolders_Click();
    } else if (code == CBN_EDITCHANGE && !loading_) {
      // From now on FolderText returns the typed text, even if an entry is still selected.
      folderEdited_ = true;
    }
    return true;
  }
  // The check boxes switch their own state (BS_AUTOCHECKBOX), so their clicks need no action here.
  if (code == BN_CLICKED) {
    if (id == kBtnBrowse) btnBrowse_Click();
    else if (id == kBtnConvert) btnConvert_Click();
    return true;
  }
  return false;
}

void MainForm::OnInitMenuPopup(HMENU popup) {
  // Offered while the library has its options entry, looked for again each time the menu
  // opens; a batch holds it off until it ends.
  if (GetMenuState(popup, kMnuTextureOptions, MF_BYCOMMAND) == static_cast<UINT>(-1) || BatchRunning()) return;
  bool offered = Converter().OffersOptions();
  EnableMenuItem(menu_, kMnuTextureOptions, MF_BYCOMMAND | (offered ? MF_ENABLED : MF_GRAYED));
}

void MainForm::RememberFocus() {
  HWND focus = GetFocus();
  if (focus != nullptr && IsChild(hwnd(), focus)) lastFocus_ = focus;
}

void MainForm::RestoreFocus() {
  // The remembered control may have been destroyed or disabled since; then the first tab stop
  // takes the focus.
  HWND target = (lastFocus_ != nullptr && IsWindow(lastFocus_) && IsWindowEnabled(lastFocus_))
                    ? lastFocus_
                    : GetNextDlgTabItem(hwnd(), nullptr, FALSE);
  if (target != nullptr) SetFocus(target);
}

void MainForm::OnDpiChanged(UINT dpi, const RECT& suggested) {
  // The suggested rectangle sets the position, which LayOut leaves alone; LayOut then corrects the
  // size to fit the client area exactly.
  SetWindowPos(hwnd(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ApplyFont(dpi);
  LayOut(dpi);
  FitTexts(dpi);
}

void MainForm::OnDestroy() {
  // Destroyed under a running batch (not by closing, which waits for it): the worker
  // finishes the file under way and writes nothing more.
  if (batch_ && !batchEnded_) {
    batch_->Abandon();
    batch_->Join();
    // Marks the worker as joined, so that it is not joined a second time.
    batchEnded_ = true;
  }
  // Has to happen while the window handle is still valid.
  RevokeDragDrop(hwnd());
  if (endsProgram_) PostQuitMessage(0);
}

// Clears what belonged to the destroyed window, so that a later Load does not meet stale handles.
void MainForm::OnDestroyed() {
  menu_ = nullptr;  // destroyed with the window
  lastFocus_ = nullptr;
  folderEdited_ = false;
  if (dropTarget_ != nullptr) {
    // Detach comes first, since Release may free the object. OLE could still hold a reference, and
    // the target was built with a reference to this window.
    dropTarget_->Detach();
    dropTarget_->Release();
    dropTarget_ = nullptr;
  }
  if (font_ != nullptr) {
    DeleteObject(font_);
    font_ = nullptr;
  }
  for (HFONT font : fittedFonts_) DeleteObject(font);
  fittedFonts_.clear();
}

bool MainForm::IsChecked(int id) const {
  return SendMessageW(Control(id), BM_GETCHECK, 0, 0) != BST_UNCHECKED;
}

void MainForm::SetChecked(int id, bool checked) {
  SendMessageW(Control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The check mark in the menu is itself the setting; no field repeats it.
bool MainForm::ShellChecked() const {
  return (GetMenuState(menu_, kMnuFileShell, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

int MainForm::CurrentFolderIndex() const {
  return static_cast<int>(SendMessageW(Control(kLstFolders), CB_GETCURSEL, 0, 0));
}

// Returns the selected entry, or the edit field's text when nothing is selected or the user has
// typed since. With "C:\A" showing and "C:\B" just picked, the field still says "C:\A" but the
// result is "C:\B".
std::wstring MainForm::FolderText() const {
  HWND combo = Control(kLstFolders);
  int selected = CurrentFolderIndex();
  // While the selection changes, the edit field still shows the old text.
  if (selected != CB_ERR && !folderEdited_) {
    auto length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
    if (length != CB_ERR) {
      // The length excludes the terminating null that CB_GETLBTEXT writes, so one more character
      // is allotted and then cut off.
      std::wstring text(static_cast<size_t>(length) + 1, L'\0');
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text.data()));
      text.resize(static_cast<size_t>(length));
      return text;
    }
  }
  return WindowText(combo);
}

void MainForm::Form_Load() {
  HWND combo = Control(kLstFolders);
  // Comes first because both the caption and the shell step further down depend on options_.
  options_ = LoadTextureOptions();
  // 1. Caption.
  UpdateCaption();
  // 2, 3. Centred across, its middle a third of the way down the screen.
  RECT outer{};
  GetWindowRect(hwnd(), &outer);
  double width = outer.right - outer.left;
  double height = outer.bottom - outer.top;
  // On a 1920 by 1080 screen a window of 600 by 300 gets left 960 - 300 = 660 and top 360 - 150 =
  // 210.
  double left = GetSystemMetrics(SM_CXSCREEN) / 2.0 - width / 2.0;
  double top = GetSystemMetrics(SM_CYSCREEN) / 3.0 - height / 2.0;
  SetWindowPos(hwnd(), nullptr, static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // 4, 5.
  EnableWindow(Control(kBtnConvert), FALSE);
  SetWindowTextW(combo, L"");
  // 6. History; a gap among the keys appends the later entries at the end.
  for (int16_t n = 0; n < kHistoryCap; ++n) {
    std::wstring folder = ReadSetting(kProductName, kSection, FolderKey(n), L"");
    if (folder.empty()) continue;
    auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    // CB_INSERTSTRING fails for a position past the end, hence the smaller of the two: with only
    // Folder0 and Folder2 stored, Folder2 meets a count of 1 and goes in at 1.
    WPARAM at = static_cast<WPARAM>(n < count ? n : count);
    SendMessageW(combo, CB_INSERTSTRING, at, reinterpret_cast<LPARAM>(folder.c_str()));
  }
  // 7.
  if (SendMessageW(combo, CB_GETCOUNT, 0, 0) > 0) {
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the flag and the handler that enables Convert are
    // dealt with by hand.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    folderEdited_ = false;
    lstFolders_Click();
  }
  // 8 - 10.
  SetChecked(kChkRemove, ReadCheckSetting(L"Remove", false));
  // Though hidden, the box keeps its stored state, and Form_Unload writes it back.
  ShowWindow(Control(kChkRemove), SW_HIDE);
  SetChecked(kChkRecursion, ReadCheckSetting(L"Recurse", true));
  // 11, 12. The click flips the mark back to the stored choice and applies it.
  bool shellWanted = ReadSetting(kProductName, kSection, L"Shell", L"false") == L"True";
  // Only the exact text "True" means on. Since the click also applies the choice, the verb is
  // installed or removed anew at each load.
  CheckMenuItem(menu_, kMnuFileShell, MF_BYCOMMAND | (shellWanted ? MF_UNCHECKED : MF_CHECKED));
  mnuFileShell_Click();
  // 13, 14.
  SetWindowTextW(Control(kTxtStatus), L"");
  txtStatus_AddLine(std::wstring(kProductName) + L" v" + VersionText() + L" started.\\n\\n");
  // 15.
  std::wstring about = L"About " + std::wstring(kProductName) + L" ...";
  ModifyMenuW(menu_, kMnuHelpAbout, MF_BYCOMMAND | MF_STRING, kMnuHelpAbout, about.c_str());
  DrawMenuBar(hwnd());
}

void MainForm::Form_Unload() {
  HWND combo = Control(kLstFolders);
  // A store that cannot be written loses nothing of the run; the settings stay as they were.
  int16_t n = 0;
  std::wstring text = WindowText(combo);
  // Text that was typed rather than picked becomes Folder0 and the list moves down by one: X typed
  // over A and B is stored as X, A, B. With a full list the last entry goes to Folder8, which
  // Form_Load does not read, so the history stays at eight.
  if (!text.empty() && (CurrentFolderIndex() == CB_ERR || folderEdited_)) {
    WriteSetting(kProductName, kSection, FolderKey(n), text);
    n = 1;
  }
  auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    auto length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    // n does not advance for an unreadable entry, so the stored keys have no gap.
    if (length == CB_ERR) continue;
    std::wstring entry(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry.data()));
    entry.resize(static_cast<size_t>(length));
    WriteSetting(kProductName, kSection, FolderKey(n), entry);
    ++n;
  }
  auto state = [this](int id) {
    // Writes the raw check state, "0" or "1", the two values ReadCheckSetting accepts.
    return std::to_wstring(static_cast<int>(SendMessageW(Control(id), BM_GETCHECK, 0, 0)));
  };
  WriteSetting(kProductName, kSection, L"Remove", state(kChkRemove));
  WriteSetting(kProductName, kSection, L"Recurse", state(kChkRecursion));
  WriteSetting(kProductName, kSection, L"Shell", ShellChecked() ? L"True" : L"False");
}

// Convert is available only while there is a folder. FolderText is asked instead of the edit
// field, which lags behind during a selection change.
void MainForm::lstFolders_Click() { EnableWindow(Control(kBtnConvert), !FolderText().empty()); }

void MainForm::btnBrowse_Click() {
  HWND combo = Control(kLstFolders);
  std::wstring initial = WindowText(combo);
  std::wstring path = BrowseDirectorysOnly::BrowseForFolder(hwnd(), L"Please select a folder:", initial);
  // An empty path means nothing was chosen; list and selection stay as they are.
  if (path.empty()) return;
  SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(path.c_str()));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  folderEdited_ = false;
  lstFolders_Click();
  auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  // One entry is added per call, so dropping one is enough: with nine entries the last, at index
  // 8, goes.
  if (count > kHistoryCap) SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(count - 1), 0);
}

void MainForm::mnuFileExit_Click() { Unload(); }

void MainForm::mnuFileShell_Click() {
  bool checked = !ShellChecked();
  CheckMenuItem(menu_, kMnuFileShell, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
  ApplyShellVerb();
}

void MainForm::ApplyShellVerb() {
  if (!ShellChecked()) {
    RemoveShellVerb();
    return;
  }
  InstallShellVerb();
  // Goes by the options in force, not the saved ones, so a library without the options entry
  // counts as having defaults. The other branch removes picture verbs left from an earlier choice.
  if (EffectiveOptions(options_).AllKinds()) InstallPictureVerbs();
  else RemovePictureVerbs();
}

TextureOptions MainForm::EffectiveOptions(const TextureOptions& wanted) {
  // The default check comes first, so the library is not asked when nothing special is wanted. The
  // saved options stay untouched and take effect again once the library offers them.
  if (wanted.IsDefault() || !Converter().OffersOptions()) return TextureOptions{};
  return wanted;
}

void MainForm::UpdateCaption() {
  std::wstring caption = L" " + std::wstring(kAppTitle);
  // Saved options that the library cannot apply are not announced.
  if (!EffectiveOptions(options_).IsDefault()) caption += L" - Texture Options on";
  SetWindowTextW(hwnd(), caption.c_str());
}

void MainForm::mnuTextureOptions_Click() {
  // Checked again here because the menu item's state dates from when the menu was last opened. The
  // flag prevents a second dialog while the first one's message loop runs.
  if (BatchRunning() || textureDialogOpen_ || !Converter().OffersOptions()) return;
  // The dialog works on a copy, so Cancel leaves options_ unchanged.
  TextureOptions chosen = options_;
  bool accepted = false;
  {
    struct Flag {
      bool& flag;
      ~Flag() { flag = false; }
    } guard{textureDialogOpen_};
    textureDialogOpen_ = true;
    FormTextureOptions dialog;
    accepted = dialog.ShowModal(hwnd(), chosen);
  }
  // Messages are handled while the dialog is open, so the window may have been destroyed before
  // ShowModal returns.
  if (!accepted || !IsLoaded()) return;
  options_ = chosen;
  // Saved at once, so that the Explorer verb and "/c" use them from now on.
  SaveTextureOptions(options_);
  UpdateCaption();
  // A changed choice of picture kinds alters which Explorer verbs are wanted.
  if (ShellChecked()) ApplyShellVerb();
}

void MainForm::mnuHelpAbout_Click() {
  // Created at first use and then kept for later calls.
  if (!about_) about_ = std::make_unique<FormAbout>();
  about_->ShowModal();
}

}  // namespace pelmorui
