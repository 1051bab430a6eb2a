#include "platform/FolderChanges.h"

#include <windows.h>

#include <set>

namespace pelmor::cli {

struct FolderChanges::State {
  std::set<std::string> watched;
  std::vector<HANDLE> handles;
};

FolderChanges::FolderChanges() : state_(std::make_unique<State>()) {}

FolderChanges::~FolderChanges() {
  for (HANDLE h : state_->handles) FindCloseChangeNotification(h);
}

bool FolderChanges::Watch(const std::vector<std::string>& folders, bool subtree) {
  bool all = true;
  for (const std::string& folder : folders) {
    if (state_->watched.count(folder)) continue;
    // One notification covers the whole subtree, folders made later included.
    HANDLE h = FindFirstChangeNotificationA(folder.c_str(), subtree ? TRUE : FALSE,
                                            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                                FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (h == INVALID_HANDLE_VALUE) {
      all = false;
      continue;
    }
    state_->watched.insert(folder);
    state_->handles.push_back(h);
  }
  return all && state_->handles.size() <= MAXIMUM_WAIT_OBJECTS;
}

bool FolderChanges::Wait(int milliseconds) {
  const auto count = static_cast<DWORD>(state_->handles.size());
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
    Sleep(static_cast<DWORD>(milliseconds));
    return false;
  }
  const DWORD woke = WaitForMultipleObjects(count, state_->handles.data(), FALSE, static_cast<DWORD>(milliseconds));
  if (woke >= WAIT_OBJECT_0 + count) return false;
  // Every handle that fired is armed again, so that the next change wakes the next wait.
  for (HANDLE h : state_->handles)
    if (WaitForSingleObject(h, 0) == WAIT_OBJECT_0) FindNextChangeNotification(h);
  return true;
}

}  // namespace pelmor::cli
