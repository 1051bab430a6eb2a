/*
 * Wakes the watch through inotify on Linux; on other systems Watch returns false and Wait merely
 * sleeps. One descriptor serves all folders, and the destructor closes it. Call Watch before Wait,
 * and again to take in new sub-folders.
 */
#include "platform/FolderChanges.h"

#if defined(__linux__)
#include <poll.h>
#include <sys/inotify.h>
#endif
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/FileSystem.h"

namespace pelmor::cli {

struct FolderChanges::State {
  int fd = -1;
};

FolderChanges::FolderChanges() : state_(std::make_unique<State>()) {
#if defined(__linux__)
  // Non-blocking, so that the loop emptying it in Wait ends; a failure leaves -1, which the other
  // methods test for.
  state_->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
#endif
}

FolderChanges::~FolderChanges() {
  if (state_->fd >= 0) close(state_->fd);
}

bool FolderChanges::Watch(const std::vector<std::string>& folders, bool subtree) {
#if defined(__linux__)
  if (state_->fd < 0) return false;
  constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                               IN_ATTRIB;
  // One folder that cannot be watched makes the result false, but the rest are still added.
  bool all = true;
  std::vector<std::string> pending = folders;
  while (!pending.empty()) {
    const std::string folder = pending.back();
    pending.pop_back();
    // A folder already watched gives its watch again: calling twice costs nothing.
    if (inotify_add_watch(state_->fd, folder.c_str(), kEvents) < 0) all = false;
    if (!subtree) continue;
    // An inotify watch does not reach into sub-folders, so each gets its own. ListFolder leaves
    // out links to folders, which keeps the walk finite.
    const FolderListing listing = ListFolder(folder);
    for (const std::string& name : listing.folders) pending.push_back(folder + "/" + name);
  }
  return all;
#else
  (void)folders;
  (void)subtree;
  return false;
#endif
}

bool FolderChanges::Wait(int milliseconds) {
#if defined(__linux__)
  if (state_->fd >= 0) {
    pollfd p{state_->fd, POLLIN, 0};
    if (poll(&p, 1, milliseconds) <= 0) return false;
    alignas(inotify_event) char buffer[8192];
    // Drains all queued events unread, so one burst of changes gives one wake-up; otherwise the
    // next poll would return at once for old news.
    while (read(state_->fd, buffer, sizeof buffer) > 0) {
    }
    return true;
  }
#endif
  // Without a descriptor the full time still passes, so a caller's loop does not spin.
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return false;
}

}  // namespace pelmor::cli
