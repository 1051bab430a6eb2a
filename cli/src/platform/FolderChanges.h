// A wake-up when something changes in watched folders (inotify on Linux,
// ReadDirectoryChangesW on Windows). It says only that something changed: the watch looks for
// itself what did, so that a notification lost or unavailable (network drives) costs
// time, not a conversion.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pelmor::cli {

class FolderChanges {
 public:
  FolderChanges();
  ~FolderChanges();
  FolderChanges(const FolderChanges&) = delete;
  FolderChanges& operator=(const FolderChanges&) = delete;

  // Watches each folder (and, with subtree, every folder below it; calling it again adds
  // folders made since). false when this system gives no notifications for them.
  bool Watch(const std::vector<std::string>& folders, bool subtree);
  // Waits at most milliseconds for a change; true when one came.
  bool Wait(int milliseconds);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pelmor::cli
