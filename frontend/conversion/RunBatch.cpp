// The window's side of a folder batch or a drop: the worker converts, this thread keeps its
// messages flowing, appends the worker's log messages in turns and holds off what would
// start another batch or change the settings meanwhile.

#include "conversion/BatchWorker.h"
#include "window/MainForm.h"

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
    shellItemEnabled_ = (GetMenuState(menu_, kMnuFileShell, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
    EnableMenuItem(menu_, kMnuFileShell, MF_BYCOMMAND | MF_GRAYED);
    return;
  }
  for (const Held& h : held_) {
    if (IsWindow(h.control)) EnableWindow(h.control, h.enabled ? TRUE : FALSE);
  }
  held_.clear();
  EnableMenuItem(menu_, kMnuFileShell, MF_BYCOMMAND | (shellItemEnabled_ ? MF_ENABLED : MF_GRAYED));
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

void MainForm::Log(std::initializer_list<LogPiece> pieces) {
  if (batch_ && batch_->OnWorker()) {
    batch_->Say(BatchWorker::Message(pieces));
    return;
  }
  txtStatus_AddLine(pieces);
}

}  // namespace pelmorui
