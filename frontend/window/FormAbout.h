#pragma once
// The About window: title, version, credits, logo and two links.

#include "window/Window.h"

#include <map>
#include <string>
#include <vector>

namespace pelmorui {

class FormAbout : public Window {
 public:
  FormAbout() = default;
  ~FormAbout() override;

  // Loads the window (its load routine runs each time) and shows it modally; returns once
  // it has been closed. Every other window of the thread takes no input meanwhile.
  void ShowModal();

  // Unloads the window, which ends the modal display.
  void Unload();

  static constexpr wchar_t kClassName[] = L"PelmorUI.FormAbout";

  // Control numbers: the picture is a child of the window, the labels children of the picture.
  enum ControlId : int {
    kBackground = 100,
    kLblAppName,
    kLblVersion,
    kLabel1,
    kLabel2,
    kUrlCorvalen,
    kLabel3,
    kLabel4,
    kUrlNolt,
  };

  // The addresses the two links open; each link shows its own address.
  static constexpr wchar_t kMakerAddress[] = L"https://pelmor.example.org/";
  static constexpr wchar_t kCommunityAddress[] = L"https://pelmor.example.org/community/";

 protected:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // The picture and the labels: windows of one small class that hand their clicks here.
  static LRESULT CALLBACK PartProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND CreatePart(HWND parent, int id, const wchar_t* text);

  void Form_Load();
  void Form_Click();
  void Background_Click();
  void lblAppName_Click();
  void lblVersion_Click();
  void Label1_Click();
  void Label2_Click();
  void Label3_Click();
  void Label4_Click();
  void urlCorvalen_Click();
  void urlNolt_Click();

  void Layout(UINT dpi);
  // The label's text in a font that shows it whole on one line.
  void FitLabel(HWND label);
  HFONT LabelFont(int id) const;
  void PaintFrame(HDC dc) const;
  void PaintPicture(HDC dc) const;
  void Clicked(int id);
  void OpenAddress(HWND label);

  HWND background_ = nullptr;
  HBITMAP picture_ = nullptr;
  HCURSOR hand_ = nullptr;
  std::map<int, HFONT> labelFonts_;  // by control number
  std::vector<HWND> disabled_;  // windows of the thread held off while the window is shown
};

}  // namespace pelmorui
