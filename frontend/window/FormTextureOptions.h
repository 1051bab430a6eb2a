#pragma once
// The Texture Options dialog: one row per option of TextureOptionRows (a check box, or a
// label and its list, or a check box and its reference box, each with a line that explains
// it), then Best quality, Defaults, OK and Cancel. Modal over its owner, laid out in twips at
// the window's DPI as the main window is, every text in a font that fits it.

#include <windows.h>

#include <cstddef>
#include <vector>

#include "conversion/TextureOptions.h"

namespace pelmorui {

class FormTextureOptions {
 public:
  static constexpr wchar_t kCaption[] = L"Texture Options";
  enum : int {
    kBtnBestQuality = 301,
    kBtnDefaults = 302,
  };
  // The parts of a row and their control identifiers.
  enum class Part : int {
    Main = 0,         // a Flag's or a Reference's check box, a Choice's label
    Value = 1,        // a Choice's list, a Reference's box
    Explanation = 2,
  };
  static int ControlId(size_t row, Part part) { return 400 + static_cast<int>(row) * 10 + static_cast<int>(part); }

  FormTextureOptions() = default;
  FormTextureOptions(const FormTextureOptions&) = delete;
  FormTextureOptions& operator=(const FormTextureOptions&) = delete;
  ~FormTextureOptions();

  // Shows the dialog over owner (disabled meanwhile) with options; on OK sets options to the
  // chosen ones and returns true.
  bool ShowModal(HWND owner, TextureOptions& options);

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  void Form_Load();
  void cmdBestQuality_Click();
  void cmdDefaults_Click();
  void cmdOK_Click();
  void cmdCancel_Click();
  void chkReference_Click(size_t row);

  void CreateControls();
  void LayOut(UINT dpi);
  void ApplyFonts(UINT dpi);
  void Position();
  HWND Control(int id) const { return GetDlgItem(hwnd_, id); }
  HWND RowControl(size_t row, Part part) const { return Control(ControlId(row, part)); }
  // The controls show options; a reference box keeps its text where keepReferences is set.
  void ShowOptions(const TextureOptions& options, bool keepReferences);
  // The options the controls show. A checked reference box whose text is no reference is
  // read as off and named in badReference.
  TextureOptions ReadOptions(size_t* badReference) const;

  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
  TextureOptions options_;
  HFONT font_ = nullptr;
  std::vector<HFONT> fittedFonts_;
};

}  // namespace pelmorui
