/*
 * Lets a caller sleep until something changes in a set of folders. Watch opens each folder and
 * starts an overlapped request on it; Wait sleeps on the requests' events and renews those that
 * finished. Both work on the shared State without a lock, so one thread should make all the calls.
 */
#include "platform/FolderChanges.h"

#include <windows.h>

#include <set>

namespace pelmor::cli {
namespace {

constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
                           FILE_NOTIFY_CHANGE_LAST_WRITE;

// One folder's ReadDirectoryChangesW under way. What it reports is not read: the watch
// looks for itself, so an overflowing buffer loses nothing.
struct Folder {
  HANDLE handle = INVALID_HANDLE_VALUE;
  OVERLAPPED overlapped{};
  // ReadDirectoryChangesW requires DWORD alignment. The system may write here as long as a request
  // is pending.
  alignas(DWORD) char buffer[4096];
  bool subtree = false;

  bool Ask() {
    return ReadDirectoryChangesW(handle, buffer, sizeof buffer, subtree ? TRUE : FALSE, kChanges, nullptr,
                                 &overlapped, nullptr) != FALSE;
  }
};

}  // namespace

struct FolderChanges::State {
  std::set<std::string> watched;
  // Held by pointer: a growing vector would otherwise move the buffer and OVERLAPPED of a pending
  // request.
  std::vector<std::unique_ptr<Folder>> folders;
};

FolderChanges::FolderChanges() : state_(std::make_unique<State>()) {}

FolderChanges::~FolderChanges() {
  for (const auto& f : state_->folders) {
    CancelIo(f->handle);
    CloseHandle(f->handle);
    CloseHandle(f->overlapped.hEvent);
  }
}

// Adds to the folders already watched; a known path is skipped and keeps its first subtree
// setting. A folder that fails makes the result false, but the others are still watched.
bool FolderChanges::Watch(const std::vector<std::string>& folders, bool subtree) {
  bool all = true;
  for (const std::string& path : folders) {
    if (state_->watched.count(path)) continue;
    auto f = std::make_unique<Folder>();
    f->subtree = subtree;  // one watch covers the whole subtree, folders made later included
    f->handle = CreateFileA(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    // Manual reset, so the event stays signalled after Wait wakes and its second loop can see
    // which folders reported.
    f->overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (f->handle == INVALID_HANDLE_VALUE || !f->overlapped.hEvent || !f->Ask()) {
      if (f->handle != INVALID_HANDLE_VALUE) CloseHandle(f->handle);
      if (f->overlapped.hEvent) CloseHandle(f->overlapped.hEvent);
      all = false;
      continue;
    }
    state_->watched.insert(path);
    state_->folders.push_back(std::move(f));
  }
  // One wait takes at most 64 handles. With a 65th folder this turns false, and Wait only sleeps.
  return all && state_->folders.size() <= MAXIMUM_WAIT_OBJECTS;
}

bool FolderChanges::Wait(int milliseconds) {
  const auto count = static_cast<DWORD>(state_->folders.size());
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
    Sleep(static_cast<DWORD>(milliseconds));
    return false;
  }
  std::vector<HANDLE> events;
  for (const auto& f : state_->folders) events.push_back(f->overlapped.hEvent);
  const DWORD woke = WaitForMultipleObjects(count, events.data(), FALSE, static_cast<DWORD>(milliseconds));
  // A signalled event gives an index below count; a timeout and a failed wait both give larger
  // values.
  if (woke >= WAIT_OBJECT_0 + count) return false;
  // Every folder that reported is asked again, so that the next change wakes the next wait.
  for (const auto& f : state_->folders) {
    DWORD bytes = 0;
    if (WaitForSingleObject(f->overlapped.hEvent, 0) != WAIT_OBJECT_0) continue;
    GetOverlappedResult(f->handle, &f->overlapped, &bytes, FALSE);
    ResetEvent(f->overlapped.hEvent);
    f->Ask();
  }
  return true;
}

}  // namespace pelmor::cli
