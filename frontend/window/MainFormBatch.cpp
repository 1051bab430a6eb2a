// The window's side of a folder batch or a drop: the worker converts, this thread keeps its
// messages flowing, appends the worker's log messages in turns and holds off what would
// start another batch or change the settings meanwhile. Also what the conversions ask of
// the window, and the handlers that start them.

#include "conversion/BatchWorker.h"
#include "conversion/ConvertFile.h"
#include "conversion/ConverterLibrary.h"
#include "conversion/DropBatch.h"
#include "conversion/FolderBatch.h"
#include "window/MainForm.h"
#include "window/ProgramIdentity.h"
#include "window/TextureSettings.h"

namespace pelmorui {

namespace {
// What a batch holds off: everything that would start another or change the settings.
constexpr int kHeldControls[] = {MainForm::kBtnConvert, MainForm::kBtnBrowse, MainForm::kLstFolders,
                                 MainForm::kChkRecursion, MainForm::kChkRemove};
}  // namespace

void MainForm::RunBatch(std::function<void()> job) {
  if (batch_ || !IsLoaded()) return;
  batch_ = std::make_unique<BatchWorker>(hwnd(), kMsgBatchLog);
  batchEnded_ = false;
  HoldControls(true);
  batch_->Start(std::move(job));

  // Another window's loop (the About window's) may run above this one; the worker's messages
  // reach this window through any loop.
  int quitCode = 0;
  bool quit = false;
  MSG msg;
  while (!batchEnded_) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) {
      batch_->Abandon();
      break;
    }
    if (got == 0) {
      // The program is asked to end: end the batch first, then pass the request on.
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      batch_->RequestStop();
      continue;
    }
    if (IsLoaded() && IsDialogMessageW(hwnd(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (!batchEnded_) EndBatch();
  batch_.reset();
  if (quit) PostQuitMessage(quitCode);
  if (closeAfterBatch_) {
    closeAfterBatch_ = false;
    // Closed from the outer loop, not from inside the handler that started the batch.
    if (IsLoaded()) PostMessageW(hwnd(), WM_CLOSE, 0, 0);
  }
}

void MainForm::EndBatch() {
  batch_->Join();
  if (IsLoaded()) {
    KillTimer(hwnd(), kBatchLogTimer);
    HoldControls(false);
  }
  batchEnded_ = true;
}

void MainForm::HoldControls(bool hold) {
  if (hold) {
    HWND focus = GetFocus();
    focusBeforeBatch_ = nullptr;
    held_.clear();
    for (int id : kHeldControls) {
      HWND control = Control(id);
      if (control == nullptr) continue;
      if (focus != nullptr && (focus == control || IsChild(control, focus))) focusBeforeBatch_ = focus;
      held_.push_back({control, IsWindowEnabled(control) != FALSE});
    }
    // The log stays usable; it takes the focus from a control about to be held off.
    if (focusBeforeBatch_ != nullptr) SetFocus(Control(kTxtStatus));
    for (const Held& h : held_) EnableWindow(h.control, FALSE);
    auto enabled = [this](UINT item) {
      return (GetMenuState(menu_, item, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
    };
    shellItemEnabled_ = enabled(kMnuFileShell);
    textureItemEnabled_ = enabled(kMnuTextureOptions);
    EnableMenuItem(menu_, kMnuFileShell, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(menu_, kMnuTextureOptions, MF_BYCOMMAND | MF_GRAYED);
    return;
  }
  for (const Held& h : held_) {
    if (IsWindow(h.control)) EnableWindow(h.control, h.enabled ? TRUE : FALSE);
  }
  held_.clear();
  EnableMenuItem(menu_, kMnuFileShell, MF_BYCOMMAND | (shellItemEnabled_ ? MF_ENABLED : MF_GRAYED));
  EnableMenuItem(menu_, kMnuTextureOptions, MF_BYCOMMAND | (textureItemEnabled_ ? MF_ENABLED : MF_GRAYED));
  if (focusBeforeBatch_ != nullptr && GetFocus() == Control(kTxtStatus) && IsWindowEnabled(focusBeforeBatch_))
    SetFocus(focusBeforeBatch_);
  focusBeforeBatch_ = nullptr;
}

void MainForm::AppendBatchLog() {
  if (!batch_ || batchEnded_) return;
  KillTimer(hwnd(), kBatchLogTimer);
  // One turn takes what waits now, at most a queue's worth: a few changes of the box.
  std::vector<BatchWorker::Message> messages = batch_->TakeAll();
  if (!messages.empty()) {
    try {
      txtStatus_AddLines(messages);
    } catch (const std::exception&) {
      // As the batch's own handlers do: what cannot be written is passed over.
    }
  }
  if (batch_->StillWaiting()) {
    // A timer's turn comes after painting and input, a posted message's before them.
    SetTimer(hwnd(), kBatchLogTimer, USER_TIMER_MINIMUM, nullptr);
  } else if (batch_->Ended()) {
    EndBatch();
  }
}

// Every step stands on its own: a failed read of the folder box leaves its text empty.
void MainForm::btnConvert_Click() {
  if (BatchRunning()) return;
  std::wstring text;
  try {
    text = WindowText(Control(kLstFolders));
  } catch (const std::exception&) {
    text.clear();
  }
  // The box is held off while the batch runs, so the walk reads its state once.
  bool recurses = IsChecked(kChkRecursion);
  TextureOptions options = EffectiveOptions(options_);
  RunBatch([this, text, recurses, options] { ConvertFolder(*this, text, recurses, options); });
}

DWORD MainForm::Form_OLEDragOver(IDataObject* data, DWORD effect) {
  if (BatchRunning() || textureDialogOpen_) return DROPEFFECT_NONE;
  return OffersFileList(data) ? (effect & DROPEFFECT_COPY) : DROPEFFECT_NONE;
}

void MainForm::Form_OLEDragDrop(IDataObject* data) {
  if (BatchRunning() || textureDialogOpen_) return;
  // The data object lives only as long as the drop; the worker gets its paths.
  std::vector<std::wstring> paths;
  if (OffersFileList(data)) paths = FileList(data);
  TextureOptions options = EffectiveOptions(options_);
  RunBatch([this, paths = std::move(paths), options] { ConvertDroppedFiles(*this, paths, options); });
}

void MainForm::ConvertFile(const std::wstring& path, bool hidden) {
  // Before the window exists ("/c"), the saved options are read here.
  TextureOptions wanted = IsLoaded() ? options_ : LoadTextureOptions();
  pelmorui::ConvertFile(*this, path, hidden, EffectiveOptions(wanted));
}

ConverterLibrary& MainForm::Converter() { return converter_ != nullptr ? *converter_ : ConverterLibrary::Program(); }

void MainForm::Log(std::initializer_list<LogPiece> pieces) {
  if (batch_ && batch_->OnWorker()) {
    batch_->Say(BatchWorker::Message(pieces));
    return;
  }
  txtStatus_AddLine(pieces);
}

void MainForm::ShowError(const std::wstring& text) { MessageBoxW(nullptr, text.c_str(), kAppTitle, MB_OK); }

bool MainForm::StopRequested() const { return batch_ && batch_->StopRequested(); }

}  // namespace pelmorui
