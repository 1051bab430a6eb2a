// A long folder batch does not hold the window: while 3,000 small documents are converted, a
// second thread finds the window answering, painting again after an invalidation, moving and
// showing progress, with what would start another batch or change the settings held off and
// a drop refused. Afterwards the log is the one the batch has always written.
//
// PELMOR_RESPONSIVE_FILES sets the number of documents (default 3000). The figures are
// printed as "responsive: ..." lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "conversion/StatusLog.h"
#include "support/FrontendTest.h"
#include "window/MainForm.h"

using pelmorui::MainForm;

namespace {

// A value that is not a number gives 0, which the test's check for at least 100 documents then
// stops.
unsigned FileCount() {
  if (const char* n = std::getenv("PELMOR_RESPONSIVE_FILES")) return static_cast<unsigned>(std::strtoul(n, nullptr, 10));
  return 3000;
}

// Zero-padded to five digits, as in t00042.psd, so that sorting by name gives the order of the
// numbers, on which the expected log relies.
std::wstring FileName(unsigned i) {
  wchar_t name[32];
  swprintf(name, 32, L"t%05u.psd", i);
  return name;
}

// The log the batch writes, by the log's own rules, one message at a time: a root without
// documents, then each sub-folder's header and its files.
std::wstring ExpectedLog(const std::vector<std::wstring>& folders, unsigned perFolder) {
  std::wstring log;
  // The trim is worked out from the text as it stands before the new message, and only then is the
  // message added. The other order would cut at different places once the log is long.
  auto add = [&log](const std::wstring& added) {
    log.erase(0, pelmorui::LogTrimLength(log));
    log += added;
  };
  unsigned n = 0;
  for (const std::wstring& folder : folders) {
    add(L"  [" + folder + L"]\r\n");
    for (unsigned i = 0; i < perFolder; ++i, ++n) {
      // The name and its result are two messages, since a trim can fall between them; joined into
      // one they could give a different log.
      add(L"    " + FileName(n) + L": ");
      add(L"Done\r\n");
    }
  }
  add(L"Processing Complete: " + std::to_wstring(n) + L" converted, 0 errors\r\n\r\n");
  return log;
}

// Plain fields are enough: only the watcher thread writes them, and the test reads them after
// join.
struct Figures {
  int answers = 0, answerFailures = 0;
  DWORD slowestAnswer = 0, slowestAnswerAt = 0;
  int hung = 0;
  int repaints = 0, repaintsMissed = 0;
  DWORD slowestRepaint = 0;
  DWORD move = 0;
  bool moved = false;
  int progressSteps = 0;
  int lastLineHidden = 0, lastLineChecks = 0;
  int heldOffChecks = 0, notHeldOff = 0;
  // This start value means that no drop has been tried. It limits the watcher to one attempt, and
  // it fails the final check if the batch ended before the attempt.
  DWORD dropEffect = 12345;
  DWORD dropAt = 0, dropTook = 0;
};

TEST(ResponsiveBatch, WindowAnswersPaintsAndMovesThroughoutALongBatch) {
  fetest::EnsureOle();
  fetest::CleanSettings();
  const unsigned files = FileCount();
  ASSERT_GE(files, 100u);
  // Documents are spread over full folders only, and the remainder is dropped: 3000 gives 6
  // folders of 500, while 1000 gives 166 per folder and a total of 996.
  const unsigned perFolder = files / 6 > 0 ? files / 6 : files;
  const unsigned total = perFolder * (files / perFolder);

  fetest::TempDir dir;
  const std::vector<uint8_t> psd = fetest::Psd(4, 4);
  std::vector<std::wstring> folders;
  for (unsigned i = 0; i < total; ++i) {
    std::wstring folder = L"f" + std::to_wstring(i / perFolder);
    // The first document of each folder adds its path, so the list is in the order in which the
    // log is expected to show the folders.
    if (i % perFolder == 0) folders.push_back(dir / (L"root\\" + folder));
    dir.WriteFile(L"root\\" + folder + L"\\" + FileName(i), psd);
  }
  const std::wstring dropped = dir.WriteFile(L"dropped.psd", psd);

  MainForm form;
  form.Show();
  SetForegroundWindow(form.hwnd());
  const HWND window = form.hwnd();
  const HWND log = form.Control(MainForm::kTxtStatus);
  HWND combo = form.Control(MainForm::kLstFolders);
  const std::wstring root = dir / L"root";
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(root.c_str()));
  fetest::SelectEntry(combo, 0);
  SetWindowTextW(log, L"");
  // Convert must stay first: the watcher takes held[0] as the sign that the batch has begun.
  const std::vector<HWND> held = {form.Control(MainForm::kBtnConvert), form.Control(MainForm::kBtnBrowse), combo,
                                  form.Control(MainForm::kChkRecursion)};

  std::atomic<bool> done{false};
  Figures f;
  // The watcher has to run before the click, because the click occupies this thread until the
  // batch is over.
  std::thread watcher([&] {
    // OLE is initialised for each thread separately, and the drag below starts from this one.
    fetest::EnsureOle();
    // The batch has begun once Convert is held off.
    while (!done && IsWindowEnabled(held[0])) Sleep(5);
    const DWORD begun = GetTickCount();
    DWORD lastRepaint = 0, lastLength = 0;
    RECT start{};
    GetWindowRect(window, &start);
    while (!done) {
      DWORD t = GetTickCount();
      DWORD_PTR result = 0;
      // WM_NULL has no effect, so the time measured is only how long the window's thread takes to
      // get to its messages.
      if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result)) {
        ++f.answers;
        if (GetTickCount() - t > f.slowestAnswer) {
          f.slowestAnswer = GetTickCount() - t;
          f.slowestAnswerAt = t - begun;
        }
      } else if (!done) {
        ++f.answerFailures;
      }
      // Once done is set the main thread waits in join and answers no messages, so further checks
      // would report failures that do not belong to the batch.
      if (done) break;
      if (IsHungAppWindow(window)) ++f.hung;

      DWORD_PTR length = 0;
      if (SendMessageTimeoutW(log, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 5000, &length) && length != lastLength) {
        ++f.progressSteps;
        lastLength = static_cast<DWORD>(length);
        // The end of the text is in view.
        DWORD_PTR at = 0;
        RECT box{};
        GetClientRect(log, &box);
        DWORD_PTR after = 0;
        // Counted only when the text did not change in between (a trim moves every position).
        if (length > 2 &&
            SendMessageTimeoutW(log, EM_POSFROMCHAR, length - 3, 0, SMTO_NORMAL, 5000, &at) &&
            SendMessageTimeoutW(log, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 5000, &after) && after == length) {
          ++f.lastLineChecks;
          // The vertical position is a signed 16-bit value; without the cast to short a line
          // scrolled out above would look like a large positive one.
          int y = static_cast<short>(HIWORD(at));
          if (at == static_cast<DWORD_PTR>(-1) || y < 0 || y >= box.bottom) ++f.lastLineHidden;
        }
      }

      bool anyEnabled = false;
      for (HWND h : held) anyEnabled |= IsWindowEnabled(h) != FALSE;
      bool shellEnabled = (GetMenuState(form.Menu(), MainForm::kMnuFileShell, MF_BYCOMMAND) & MF_GRAYED) == 0;
      if (!done) {
        ++f.heldOffChecks;
        if ((anyEnabled || shellEnabled) && !done) ++f.notHeldOff;
      }

      if (t - lastRepaint >= 250) {
        lastRepaint = t;
        // This only marks the window as invalid and does not paint. The update region empties when
        // the window's own thread handles the painting, which is what the loop below waits for.
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        DWORD asked = GetTickCount();
        RECT pending{};
        while (GetUpdateRect(window, &pending, FALSE) && GetTickCount() - asked < 3000 && !done) Sleep(5);
        if (GetUpdateRect(window, &pending, FALSE) && !done) {
          ++f.repaintsMissed;
        } else {
          ++f.repaints;
          f.slowestRepaint = std::max(f.slowestRepaint, GetTickCount() - asked);
        }
      }

      if (!f.moved && t - begun >= 300) {
        DWORD asked = GetTickCount();
        // The asynchronous flag posts the request instead of waiting for the window's thread, so
        // the new position has to be polled for, up to 3 seconds.
        SetWindowPos(window, nullptr, start.left + 40, start.top + 30, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
        RECT now{};
        while (GetWindowRect(window, &now) && now.left != start.left + 40 && GetTickCount() - asked < 3000) Sleep(5);
        f.moved = now.left == start.left + 40 && now.top == start.top + 30;
        f.move = GetTickCount() - asked;
      }

      if (f.dropEffect == 12345 && t - begun >= 600) {
        IDataObject* data = fetest::NewFileListData({dropped});
        f.dropAt = t - begun;
        f.dropEffect = fetest::DragAndDrop(window, data, DROPEFFECT_COPY);
        f.dropTook = GetTickCount() - t;
        data->Release();
      }
      Sleep(20);
    }
  });

  const DWORD start = GetTickCount();
  // The call returns when the batch has ended, so the time around it is the duration of the batch.
  fetest::Click(form.Control(MainForm::kBtnConvert));
  const DWORD ms = GetTickCount() - start;
  done = true;
  // Must come before the figures are read, and while the form still exists, since the watcher uses
  // both.
  watcher.join();

  std::printf("responsive: %u documents in %lu ms\n", total, static_cast<unsigned long>(ms));
  std::printf("responsive: %d answers (SendMessageTimeout from a second thread), slowest %lu ms (%lu ms into the "
              "batch), %d failed; IsHungAppWindow true %d times\n",
              f.answers, static_cast<unsigned long>(f.slowestAnswer), static_cast<unsigned long>(f.slowestAnswerAt),
              f.answerFailures, f.hung);
  std::printf("responsive: a drop tried %lu ms into the batch, refused with effect %lu in %lu ms\n",
              static_cast<unsigned long>(f.dropAt), static_cast<unsigned long>(f.dropEffect),
              static_cast<unsigned long>(f.dropTook));
  std::printf("responsive: %d repaints after an invalidation, slowest %lu ms, %d missed; moved in %lu ms\n",
              f.repaints, static_cast<unsigned long>(f.slowestRepaint), f.repaintsMissed,
              static_cast<unsigned long>(f.move));
  std::printf("responsive: the log grew %d times while watched; its end out of view %d of %d times\n",
              f.progressSteps, f.lastLineHidden, f.lastLineChecks);

  EXPECT_GT(f.answers, 10);
  EXPECT_EQ(f.answerFailures, 0);
  EXPECT_LT(f.slowestAnswer, 500u);
  EXPECT_EQ(f.hung, 0);
  EXPECT_GT(f.repaints, 3);
  EXPECT_EQ(f.repaintsMissed, 0);
  EXPECT_LT(f.slowestRepaint, 1000u);
  EXPECT_TRUE(f.moved);
  EXPECT_LT(f.move, 1000u);
  EXPECT_GT(f.progressSteps, 10) << "the log shows progress";
  EXPECT_EQ(f.lastLineHidden, 0);
  EXPECT_GT(f.heldOffChecks, 0);
  EXPECT_EQ(f.notHeldOff, 0);
  EXPECT_EQ(f.dropEffect, static_cast<DWORD>(DROPEFFECT_NONE)) << "a drop during the batch is refused";
  // The dropped document lies outside the converted root, so a result beside it could only come
  // from an accepted drop.
  EXPECT_FALSE(fetest::FileExists(dir / L"dropped.raw"));

  // The batch's log, byte for byte as the log's rules make it.
  const std::wstring text = fetest::TextOf(log);
  const std::wstring expected = ExpectedLog(folders, perFolder);
  EXPECT_EQ(text.size(), expected.size());
  EXPECT_TRUE(text == expected) << "the log differs from the one the rules make";
  // The total is narrowed to 16 bits for the comparison: 3000 fits, while a run with 40,000
  // documents would expect -25,536.
  EXPECT_EQ(form.ConvertedCount, static_cast<int16_t>(total));

  // Everything held off is back.
  for (HWND h : held) EXPECT_TRUE(IsWindowEnabled(h));
  EXPECT_EQ(GetMenuState(form.Menu(), MainForm::kMnuFileShell, MF_BYCOMMAND) & MF_GRAYED, 0u);
  form.Unload();
  fetest::CleanSettings();
}

}  // namespace
