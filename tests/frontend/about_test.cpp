// The About window, shown modally on this thread and driven from a helper thread with real
// mouse input: texts, version, placement, what a click closes and what it leaves open.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "support/FrontendTest.h"
#include "window/FormAbout.h"
#include "window/MainForm.h"

using pelmorui::FormAbout;
using pelmorui::MainForm;
using namespace std::chrono_literals;

namespace {

BOOL CALLBACK FindAboutProc(HWND hwnd, LPARAM param) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (pid == GetCurrentProcessId() && std::wstring(cls) == FormAbout::kClassName &&
      IsWindowVisible(hwnd)) {
    *reinterpret_cast<HWND*>(param) = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The About window of this process (never another's), or null.
HWND FindAbout() {
  HWND found = nullptr;
  EnumWindows(&FindAboutProc, reinterpret_cast<LPARAM>(&found));
  return found;
}

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds timeout = 10s) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

std::wstring Text(HWND hwnd) {
  wchar_t text[256] = {};
  // Sent across threads: the window's thread answers from its modal loop.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      5000, &ignored);
  return text;
}

// A real left click at a point of the screen. The press and the release carry the point
// themselves: a press without one lands where the input queue last saw the pointer, which
// under load can still be the place of the click before.
void ClickAt(POINT at) {
  SetCursorPos(at.x, at.y);
  const LONGLONG width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  INPUT input[2] = {};
  for (INPUT& i : input) {
    i.type = INPUT_MOUSE;
    // 0..65535 across the screen, rounded up so that scaling back gives the same pixel.
    i.mi.dx = static_cast<LONG>((at.x * 65536LL + width - 1) / width);
    i.mi.dy = static_cast<LONG>((at.y * 65536LL + height - 1) / height);
  }
  input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
}

POINT ScreenPoint(HWND hwnd, int x, int y) {
  POINT at{x, y};
  ClientToScreen(hwnd, &at);
  return at;
}

POINT CentreOf(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  return ScreenPoint(hwnd, r.right / 2, r.bottom / 2);
}

// Opens the window modally here (through `open`) while `drive` runs on a helper thread with
// its handle. Whatever `drive` does, the window is closed in the end, so no test hangs.
void OpenAndDrive(const std::function<void()>& open, const std::function<void(HWND)>& drive) {
  std::atomic<bool> found{false};
  std::thread helper([&] {
    HWND hwnd = nullptr;
    if (WaitFor([&] { return (hwnd = FindAbout()) != nullptr; })) {
      found = true;
      drive(hwnd);
    }
    for (int i = 0; i < 3 && (hwnd = FindAbout()) != nullptr; ++i) {
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
      WaitFor([&] { return FindAbout() == nullptr; }, 3s);
    }
  });
  open();
  helper.join();
  EXPECT_TRUE(found) << "the About window never appeared";
}

void ShowAndDrive(FormAbout& about, const std::function<void(HWND)>& drive) {
  OpenAndDrive([&] { about.ShowModal(); }, drive);
}

struct Shown {
  std::wstring caption;
  std::map<int, std::wstring> texts;
  std::map<int, RECT> places;  // relative to the picture
  RECT window{};
  RECT client{};
  RECT picture{};
};

Shown Look(HWND hwnd) {
  Shown shown;
  shown.caption = Text(hwnd);
  GetWindowRect(hwnd, &shown.window);
  GetClientRect(hwnd, &shown.client);
  HWND picture = GetDlgItem(hwnd, FormAbout::kBackground);
  GetWindowRect(picture, &shown.picture);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&shown.picture), 2);
  for (int id = FormAbout::kLblAppName; id <= FormAbout::kUrlNolt; ++id) {
    HWND label = GetDlgItem(picture, id);
    shown.texts[id] = Text(label);
    RECT r;
    GetWindowRect(label, &r);
    MapWindowPoints(nullptr, picture, reinterpret_cast<POINT*>(&r), 2);
    shown.places[id] = r;
  }
  return shown;
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The http handler of this Wine prefix is pointed at a command that writes the address it is
// given into a file, so a link click is observed without any browser starting.
class AddressCatcher {
 public:
  AddressCatcher() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    file_ = std::filesystem::path(temp) / ("pelmor-link-" + std::to_string(GetCurrentProcessId()) + ".txt");
    std::filesystem::remove(file_);
    for (const wchar_t* scheme : {L"http", L"https"}) {
      std::wstring key = std::wstring(scheme) + L"\\shell\\open\\command";
      HKEY k = nullptr;
      if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &k, nullptr) != ERROR_SUCCESS) {
        continue;
      }
      wchar_t old[1024] = {};
      DWORD size = sizeof old;
      DWORD type = 0;
      bool had = RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(old), &size) ==
                 ERROR_SUCCESS;
      saved_[key] = had ? std::wstring(old) : std::wstring();
      std::wstring command = L"C:\\windows\\system32\\cmd.exe /c echo %1>\"" + file_.wstring() + L"\"";
      RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                     static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
      RegCloseKey(k);
    }
  }
  ~AddressCatcher() {
    for (auto& [key, value] : saved_) {
      HKEY k = nullptr;
      if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) continue;
      if (value.empty()) {
        RegDeleteValueW(k, nullptr);
      } else {
        RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
      }
      RegCloseKey(k);
    }
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
  }
  // The address the handler received, once it has written it.
  // With expected, waits for that address: Wine may start an earlier link's handler once
  // more, late, and its address must not be taken for the one awaited.
  std::string Caught(const std::string& expected = {}, std::chrono::milliseconds timeout = 15s) {
    std::string text;
    WaitFor(
        [&] {
          std::ifstream in(file_);
          std::getline(in, text);
          while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
          return expected.empty() ? !text.empty() : text == expected;
        },
        timeout);
    return text;
  }
  // The handler may still hold the file it has written, which then cannot be removed yet and
  // would keep the next handler from writing; it is gone once the handler has let go of it.
  void Reset() {
    WaitFor([&] {
      std::error_code ec;
      std::filesystem::remove(file_, ec);
      return !std::filesystem::exists(file_, ec);
    });
  }

 private:
  std::filesystem::path file_;
  std::map<std::wstring, std::wstring> saved_;
};

TEST(About, ShowsItsTextsAndVersionPlacedAThirdDownTheScreen) {
  // Whatever screen the display has (scripts/test's is 1024 x 768: 168 down, 255.5 across).
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  ASSERT_GE(screenWidth, 513);
  ASSERT_GE(screenHeight, 264);
  FormAbout about;
  Shown shown;
  ShowAndDrive(about, [&](HWND hwnd) {
    shown = Look(hwnd);
    EXPECT_FALSE(GetWindowLongW(hwnd, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME | WS_BORDER));
  });
  EXPECT_EQ(shown.caption, L" About PelmorUI");
  const std::map<int, std::wstring> expected{
      {FormAbout::kLblAppName, L"PelmorUI"},
      {FormAbout::kLblVersion, L"Version: 1.00.0001"},
      {FormAbout::kLabel1, L"A Dungeon Siege Development Utility"},
      {FormAbout::kLabel2, L"from Corvalen"},
      {FormAbout::kUrlCorvalen, FormAbout::kMakerAddress},
      {FormAbout::kLabel3, L"Based upon a tool originally created by"},
      {FormAbout::kLabel4, L"The Pelmor developers"},
      {FormAbout::kUrlNolt, FormAbout::kCommunityAddress},
  };
  EXPECT_EQ(shown.texts, expected);

  // 513 x 264, no frame: the outer size is the client size.
  EXPECT_EQ(shown.client.right, 513);
  EXPECT_EQ(shown.client.bottom, 264);
  EXPECT_EQ(shown.window.right - shown.window.left, 513);
  EXPECT_NEAR(shown.window.top, (screenHeight - 264) / 3.0, 0.5) << "on a screen of " << screenHeight;
  EXPECT_NEAR(shown.window.left, (screenWidth - 513) / 2.0, 0.5) << "on a screen of " << screenWidth;

  EXPECT_TRUE(Same(shown.picture, RECT{8, 8, 8 + 498, 8 + 249}));
  const int tops[] = {32, 48, 88, 104, 120, 168, 184, 200};
  for (int id = FormAbout::kLblAppName; id <= FormAbout::kUrlNolt; ++id) {
    int top = tops[id - FormAbout::kLblAppName];
    EXPECT_TRUE(Same(shown.places[id], RECT{272, top, 272 + 201, top + 17})) << "control " << id;
  }
}

TEST(About, ALinkClickOpensItsAddressAndKeepsTheWindowOpen) {
  AddressCatcher catcher;
  FormAbout about;
  std::string first, second;
  bool openAfterFirst = false, openAfterSecond = false;
  HCURSOR overLink = nullptr;
  HCURSOR hand = static_cast<HCURSOR>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_CURSOR, 0, 0, LR_SHARED));
  ShowAndDrive(about, [&](HWND hwnd) {
    HWND picture = GetDlgItem(hwnd, FormAbout::kBackground);
    POINT link = CentreOf(GetDlgItem(picture, FormAbout::kUrlCorvalen));
    SetCursorPos(link.x, link.y);
    WaitFor([&] {
      CURSORINFO info{};
      info.cbSize = sizeof info;
      GetCursorInfo(&info);
      overLink = info.hCursor;
      return overLink == hand;
    }, 3s);
    ClickAt(link);
    first = catcher.Caught();
    openAfterFirst = FindAbout() == hwnd;
    catcher.Reset();
    ClickAt(CentreOf(GetDlgItem(picture, FormAbout::kUrlNolt)));
    second = catcher.Caught("https://pelmor.example.org/community/");
    openAfterSecond = FindAbout() == hwnd;
  });
  EXPECT_EQ(overLink, hand) << "the pointer over a link is the pointing hand";
  EXPECT_EQ(first, "https://pelmor.example.org/");
  EXPECT_TRUE(openAfterFirst);
  EXPECT_EQ(second, "https://pelmor.example.org/community/");
  EXPECT_TRUE(openAfterSecond);
}

// Every place outside the two links closes the window, and every opening looks the same.
TEST(About, AClickAnywhereElseClosesItAndItOpensAgainAsBefore) {
  struct Case {
    const char* where;
    int control;  // 0: the window itself
    int x, y;     // in the control's client area; -1: its centre
  };
  const Case cases[] = {
      {"margin around the picture", 0, 4, 100},
      {"top frame line", 0, 200, 0},
      {"bottom right frame corner", 0, 511, 262},
      {"picture beside the labels", FormAbout::kBackground, 100, 120},
      {"picture right of the labels", FormAbout::kBackground, 490, 10},
      {"lblAppName", FormAbout::kLblAppName, -1, -1},
      {"lblVersion", FormAbout::kLblVersion, -1, -1},
      {"Label1", FormAbout::kLabel1, -1, -1},
      {"Label2", FormAbout::kLabel2, -1, -1},
      {"Label3", FormAbout::kLabel3, -1, -1},
      {"Label4", FormAbout::kLabel4, -1, -1},
  };
  FormAbout about;  // one object, opened again and again
  Shown firstLook;
  bool haveFirst = false;
  for (const Case& c : cases) {
    bool closed = false;
    Shown look;
    ShowAndDrive(about, [&](HWND hwnd) {
      look = Look(hwnd);
      HWND picture = GetDlgItem(hwnd, FormAbout::kBackground);
      HWND target = c.control == 0 ? hwnd
                    : c.control == FormAbout::kBackground ? picture
                                                          : GetDlgItem(picture, c.control);
      ClickAt(c.x < 0 ? CentreOf(target) : ScreenPoint(target, c.x, c.y));
      closed = WaitFor([] { return FindAbout() == nullptr; }, 5s);
    });
    EXPECT_TRUE(closed) << c.where;
    EXPECT_FALSE(about.IsLoaded()) << c.where;
    if (!haveFirst) {
      firstLook = look;
      haveFirst = true;
    } else {
      EXPECT_EQ(look.caption, firstLook.caption) << c.where;
      EXPECT_EQ(look.texts, firstLook.texts) << c.where;
      EXPECT_TRUE(Same(look.window, firstLook.window)) << c.where;
      for (auto& [id, place] : firstLook.places) EXPECT_TRUE(Same(look.places[id], place)) << id;
    }
  }
}

TEST(About, HoldsOffTheThreadsOtherWindowsWhileOpen) {
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                               100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  FormAbout about;
  bool enabledWhileOpen = true;
  ShowAndDrive(about, [&](HWND) { enabledWhileOpen = IsWindowEnabled(other); });
  EXPECT_FALSE(enabledWhileOpen);
  EXPECT_TRUE(IsWindowEnabled(other));
  DestroyWindow(other);
}

// The main window's "About PelmorUI ..." opens it modally, again and again, and the main
// window takes no input meanwhile.
TEST(About, OpensFromTheMainWindowMenuAgainAndAgain) {
  fetest::EnsureOle();
  fetest::CleanSettings();
  {
    MainForm form;
    form.Show();
    for (int round = 0; round < 2; ++round) {
      bool mainEnabled = true;
      std::wstring version;
      bool closed = false;
      OpenAndDrive([&] { fetest::MenuCommand(form.hwnd(), MainForm::kMnuHelpAbout); },
                   [&](HWND about) {
                     mainEnabled = IsWindowEnabled(form.hwnd());
                     HWND picture = GetDlgItem(about, FormAbout::kBackground);
                     version = Text(GetDlgItem(picture, FormAbout::kLblVersion));
                     ClickAt(CentreOf(GetDlgItem(picture, FormAbout::kLabel1)));
                     closed = WaitFor([] { return FindAbout() == nullptr; }, 5s);
                   });
      EXPECT_FALSE(mainEnabled) << "round " << round;
      EXPECT_EQ(version, L"Version: 1.00.0001") << "round " << round;
      EXPECT_TRUE(closed) << "round " << round;
      EXPECT_TRUE(IsWindowEnabled(form.hwnd())) << "round " << round;
    }
    form.Unload();
  }
  fetest::CleanSettings();
}

// Not a test: holds the windows in each state for scripts/screenshot-about, which pictures
// the screen once a step's "ready" file (x y width height of what to picture) appears and
// answers with its "done" file.
TEST(Screens, MainWindowMenusAndAbout) {
  const char* dir = std::getenv("PELMOR_SCREENSHOT_DIR");
  if (dir == nullptr) GTEST_SKIP() << "only for scripts/screenshot-about";
  const std::filesystem::path markers(dir);
  auto step = [&](const char* name, RECT r) {
    std::ofstream(markers / (std::string(name) + ".ready"))
        << r.left << ' ' << r.top << ' ' << (r.right - r.left) << ' ' << (r.bottom - r.top) << "\n";
    WaitFor([&] { return std::filesystem::exists(markers / (std::string(name) + ".done")); }, 60s);
  };
  auto unite = [](RECT a, RECT b) {
    RECT u;
    UnionRect(&u, &a, &b);
    return u;
  };
  auto popupMenu = []() -> HWND {
    HWND menu = FindWindowW(L"#32768", nullptr);
    return menu != nullptr && IsWindowVisible(menu) ? menu : nullptr;
  };

  fetest::EnsureOle();
  fetest::CleanSettings();
  FormAbout alone;
  OpenAndDrive([&] { alone.ShowModal(); }, [&](HWND about) {
    HWND picture = GetDlgItem(about, FormAbout::kBackground);
    SetCursorPos(CentreOf(GetDlgItem(picture, FormAbout::kUrlCorvalen)).x,
                 CentreOf(GetDlgItem(picture, FormAbout::kUrlCorvalen)).y);
    std::this_thread::sleep_for(300ms);
    RECT r;
    GetWindowRect(about, &r);
    step("about", r);
  });

  MainForm form;
  form.Show();
  std::thread helper([&] {
    HWND main = form.hwnd();
    const char* names[] = {"menu-file", "menu-options", "menu-help"};
    for (int i = 0; i < 3; ++i) {
      RECT item;
      GetMenuItemRect(main, form.Menu(), static_cast<UINT>(i), &item);
      ClickAt(POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
      HWND menu = nullptr;
      WaitFor([&] { return (menu = popupMenu()) != nullptr; }, 5s);
      std::this_thread::sleep_for(300ms);
      RECT window, popup{};
      GetWindowRect(main, &window);
      if (menu != nullptr) GetWindowRect(menu, &popup);
      step(names[i], unite(window, popup));
      if (i < 2) {
        ClickAt(POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
        WaitFor([&] { return popupMenu() == nullptr; }, 5s);
      }
    }
    // From the open Help menu, its one item.
    RECT about;
    GetMenuItemRect(nullptr, GetSubMenu(form.Menu(), 2), 0, &about);
    ClickAt(POINT{(about.left + about.right) / 2, (about.top + about.bottom) / 2});
    HWND shown = nullptr;
    if (WaitFor([&] { return (shown = FindAbout()) != nullptr; }, 5s)) {
      std::this_thread::sleep_for(300ms);
      RECT window, over;
      GetWindowRect(main, &window);
      GetWindowRect(shown, &over);
      step("about-from-menu", unite(window, over));
      PostMessageW(shown, WM_CLOSE, 0, 0);
      WaitFor([&] { return FindAbout() == nullptr; }, 5s);
    }
    PostMessageW(main, WM_CLOSE, 0, 0);
  });
  MSG msg;
  DWORD start = GetTickCount();
  while (form.IsLoaded() && GetTickCount() - start < 300000) {
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  helper.join();
  form.Unload();
  fetest::CleanSettings();
}

}  // namespace
