// Pictures of the Texture Options dialog in the fonts at hand, taken from the screen:
//   pelmorui_texture_screens OUT_FOLDER
// writes OUT_FOLDER\texture-options.bmp (the dialog over the main window as a first start
// shows it), texture-options-set.bmp (every option on, the reference box in use) and
// main-with-options.bmp (the main window once they are saved). Run it through
// scripts/wine-run, or support/with-wide-fonts for a prefix without Wine's fonts, in a prefix
// whose "HKCU\Software\Wine\X11 Driver" Managed is N, so that Wine draws the frames itself.

#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/FrontendTest.h"
#include "support/TextureDialog.h"
#include "window/MainForm.h"

namespace {

// The screen within r and a margin of 8 pixels, as a 24-bit bottom-up BMP file.
bool SaveScreen(RECT r, const std::wstring& path) {
  InflateRect(&r, 8, 8);
  int width = r.right - r.left;
  int height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  const int stride = (width * 3 + 3) & ~3;
  std::vector<uint8_t> pixels(static_cast<size_t>(stride) * static_cast<size_t>(height));
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
            DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  FILE* out = _wfopen(path.c_str(), L"wb");
  if (out == nullptr) return false;
  std::fwrite(&file, sizeof file, 1, out);
  std::fwrite(&info, sizeof info, 1, out);
  std::fwrite(pixels.data(), 1, pixels.size(), out);
  std::fclose(out);
  std::printf("saved %ls\n", path.c_str());
  return true;
}

RECT Around(HWND a, HWND b) {
  RECT ra{}, rb{}, both{};
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  UnionRect(&both, &ra, &rb);
  return both;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pelmorui_texture_screens OUT_FOLDER\n");
    return 2;
  }
  const std::wstring out = argv[1];
  OleInitialize(nullptr);
  fetest::CleanSettings();
  bool saved = true;
  {
    pelmorui::MainForm form;
    form.Show();
    fetest::DriveTextureDialog(form, fetest::OpenBy::Command, [&](HWND dialog) {
      if (dialog == nullptr) {
        saved = false;
        return;
      }
      Sleep(500);
      saved = SaveScreen(Around(form.hwnd(), dialog), out + L"\\texture-options.bmp") && saved;
      pelmorui::TextureOptions every;
      every.flags = PELMOR_OPTION_UNMATTE | PELMOR_OPTION_BLEED | PELMOR_OPTION_LINEAR | PELMOR_OPTION_ALL_KINDS;
      every.mipFilter = PELMOR_MIP_KAISER;
      every.resize = PELMOR_RESIZE_NEAREST;
      every.alphaCoverage = 0.5;
      fetest::SetTextureControls(dialog, every);
      Sleep(500);
      saved = SaveScreen(Around(form.hwnd(), dialog), out + L"\\texture-options-set.bmp") && saved;
      fetest::Click(GetDlgItem(dialog, IDOK));
      fetest::WaitUntilClosed(dialog);
    });
    fetest::PumpMessages(500);
    RECT main{};
    GetWindowRect(form.hwnd(), &main);
    saved = SaveScreen(main, out + L"\\main-with-options.bmp") && saved;
    form.Unload();
  }
  fetest::CleanSettings();
  OleUninitialize();
  return saved ? 0 : 1;
}
