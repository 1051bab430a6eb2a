#pragma once
// The shared window base: one window class per kind of window, one window procedure
// that hands each message to the object that owns the window.

#include <windows.h>

#include <string>

namespace pelmorui {

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window();

  HWND hwnd() const { return hwnd_; }
  bool IsLoaded() const { return hwnd_ != nullptr; }

 protected:
  struct ClassInfo {
    const wchar_t* name;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    UINT style = 0;
  };

  // Registers the class on first use and creates the window with this object as its owner.
  // Messages sent during creation (WM_NCCREATE, WM_CREATE, ...) already reach OnMessage.
  bool CreateWindowFor(const ClassInfo& cls, DWORD style, DWORD exStyle, const std::wstring& caption,
                       int x, int y, int width, int height, HWND parent, HMENU menu);

  // Every message of the window. The default hands it to DefWindowProc.
  virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  // Called once the window handle is gone (after WM_NCDESTROY).
  virtual void OnDestroyed() {}

  LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
};

// A window's text (a control's caption or contents).
std::wstring WindowText(HWND hwnd);

// Twips (1/1440 inch) to pixels at the given dots per inch: 15 twips a pixel at 96 dpi.
int TwipsToPixels(int twips, UINT dpi);

// The DPI a window is drawn at (the system DPI where the per-window call is missing).
UINT WindowDpi(HWND hwnd);

}  // namespace pelmorui
