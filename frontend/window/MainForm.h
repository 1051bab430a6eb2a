#pragma once
// The main window: folder box with its history, the two options, Convert and browse
// buttons, the status log, the menus and the texture options; it converts files for the
// command line too. The
// conversions report to it as their ConversionHost, the drop target hands it the drags and
// the start drives it, each through the interface conversion/ declares.

#include <windows.h>
#include <ole2.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "conversion/ConversionHost.h"
#include "conversion/DropTarget.h"
#include "conversion/Start.h"
#include "conversion/StatusLog.h"
#include "conversion/TextureOptions.h"
#include "window/Window.h"

namespace pelmorui {

class BatchWorker;
class ConverterLibrary;
class FormAbout;

class MainForm : public Window, public ConversionHost, public DropSink, public Start::MainWindow {
 public:
  // Control identifiers (also GetDlgItem's) and menu commands.
  enum : int {
    kChkRemove = 101,
    kChkRecursion = 102,
    kBtnBrowse = 103,
    kTxtStatus = 104,
    kLstFolders = 105,
    kBtnConvert = 106,
    kLabel1 = 107,
  };
  enum : UINT {
    kMnuFileExit = 201,
    kMnuFileShell = 202,
    kMnuHelpAbout = 203,
    kMnuTextureOptions = 204,
  };
  static constexpr int kHistoryCap = 8;

  MainForm();
  ~MainForm() override;

  // Brings the window into existence, hidden, and runs its load sequence; once while loaded.
  void Load();
  // Loads the window if needed and shows it, modeless.
  void Show() override;
  // Runs the unload (which saves the settings) and destroys the window, if it is loaded.
  // During a batch the window closes as soon as the batch has ended.
  void Unload() override;

  // When set, destroying the window ends the thread's message loop.
  void SetEndsProgram(bool ends) { endsProgram_ = ends; }
  // The converter binding this window calls (the program's own unless a test swaps it).
  void SetConverter(ConverterLibrary* library) { converter_ = library; }

  HWND Control(int id) const;
  HMENU Menu() const { return menu_; }

  // Converts one file and reports its outcome: in the log, or in hidden mode in a message box.
  void ConvertFile(const std::wstring& path, bool hidden) override;

  // Appends a message of the program's own (its "\n" escapes become line breaks), trimming the
  // oldest lines first once the log is longer than 30000 characters.
  void txtStatus_AddLine(const std::wstring& message);
  // The same for a message made of pieces, some of them names written as they are.
  void txtStatus_AddLine(std::initializer_list<LogPiece> pieces);
  void txtStatus_AddLine(const std::vector<LogPiece>& pieces);
  // txtStatus_AddLine for each message in turn, in fewer changes of the box.
  void txtStatus_AddLines(const std::vector<std::vector<LogPiece>>& messages);

  // The texture options saved for this user, as the window last read or saved them.
  const TextureOptions& SavedTextureOptions() const { return options_; }

  // Whether a folder batch or a drop's conversions are under way.
  bool BatchRunning() const override { return batch_ != nullptr; }

  // Event handlers.
  void Form_Load();
  void Form_Unload();
  void lstFolders_Click();
  void btnBrowse_Click();
  void btnConvert_Click();
  void mnuFileExit_Click();
  void mnuFileShell_Click();
  void mnuHelpAbout_Click();
  void mnuTextureOptions_Click();
  // Drag over: the effect granted, from the effects the source allows.
  DWORD Form_OLEDragOver(IDataObject* data, DWORD effect) override;
  void Form_OLEDragDrop(IDataObject* data) override;

 protected:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnDestroyed() override;

 private:
  static constexpr UINT kMsgBatchLog = WM_APP + 1;  // the worker has log messages or has ended
  static constexpr UINT_PTR kBatchLogTimer = 1;     // the next share of them, after painting

  // Runs job on the worker thread and keeps this thread's messages flowing until it has
  // ended and its log is written; the controls that would start or change it are held off.
  void RunBatch(std::function<void()> job);
  void HoldControls(bool hold);
  // Appends a share of the worker's messages; the rest waits for the next turn.
  void AppendBatchLog();
  void EndBatch();
  // What the conversions ask of the window.
  ConverterLibrary& Converter() override;
  void Log(std::initializer_list<LogPiece> pieces) override;
  void ShowError(const std::wstring& text) override;
  bool StopRequested() const override;
  // Trims and appends before each of the messages (their text as the log shows it).
  void AppendToLog(const std::vector<std::wstring>& messages);

  // The messages OnMessage hands on. OnCommand is false for a command left to the default.
  bool OnCommand(int id, int code, bool fromControl);
  void RememberFocus();
  void RestoreFocus();
  void OnDpiChanged(UINT dpi, const RECT& suggested);
  void OnDestroy();

  void CreateControls();
  void LayOut(UINT dpi);
  void ApplyFont(UINT dpi);
  // After the layout: each label's, button's and check box's text in a font that fits it.
  void FitTexts(UINT dpi);
  void Paint();
  std::wstring FolderText() const;
  int CurrentFolderIndex() const;
  bool IsChecked(int id) const;
  void SetChecked(int id, bool checked);
  bool ShellChecked() const;
  // The options the conversions use: the wanted ones when the library has its options entry,
  // otherwise none (a library without that entry converts with ConvertPelmor alone).
  TextureOptions EffectiveOptions(const TextureOptions& wanted);
  // The caption says when texture options are on.
  void UpdateCaption();
  // The Explorer verb as the option and the picture kinds want it.
  void ApplyShellVerb();
  void OnInitMenuPopup(HMENU popup);

  HMENU menu_ = nullptr;
  HFONT font_ = nullptr;
  std::vector<HFONT> fittedFonts_;
  bool loading_ = false;
  bool endsProgram_ = false;
  // Set when the user edits the folder text; cleared when an entry is selected.
  bool folderEdited_ = false;
  HWND lastFocus_ = nullptr;
  ConverterLibrary* converter_ = nullptr;
  DropTarget* dropTarget_ = nullptr;
  std::unique_ptr<FormAbout> about_;
  TextureOptions options_;
  bool textureDialogOpen_ = false;

  std::unique_ptr<BatchWorker> batch_;
  bool batchEnded_ = false;
  bool closeAfterBatch_ = false;
  struct Held {
    HWND control;
    bool enabled;
  };
  std::vector<Held> held_;
  bool shellItemEnabled_ = true;
  bool textureItemEnabled_ = true;
  HWND focusBeforeBatch_ = nullptr;
};

}  // namespace pelmorui
