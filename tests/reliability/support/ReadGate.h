// Another program that shortens a document between two reads of a conversion, at a read
// chosen by number: every read of the file waits for the gate (fanotify permission
// events, as root), and the chosen one is let through only after the file was cut. Linux
// only, like the small disks of these tests.
#ifndef PELMOR_TESTS_RELIABILITY_READ_GATE_H
#define PELMOR_TESTS_RELIABILITY_READ_GATE_H

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace reliability {

class ReadGate {
 public:
  // Before the read numbered `at` (from 1), path is cut to `size` bytes.
  ReadGate(const std::string& path, unsigned at, off_t size) : path_(path), at_(at), size_(size) {
    fan_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
    if (fan_ < 0) throw std::runtime_error(std::string("fanotify_init (run the tests as root): ") + std::strerror(errno));
    if (fanotify_mark(fan_, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, path.c_str()) != 0) {
      close(fan_);
      throw std::runtime_error("cannot watch " + path + ": " + std::strerror(errno));
    }
    thread_ = std::thread([this] { Run(); });
    // Started in full before the caller forks the conversion: a thread still starting may
    // hold the allocator's locks, which the child would then wait for forever.
    while (!running_) std::this_thread::yield();
  }
  // Stops watching; the reads that come later pass freely.
  ~ReadGate() {
    stop_ = true;
    thread_.join();
    close(fan_);
  }
  ReadGate(const ReadGate&) = delete;
  ReadGate& operator=(const ReadGate&) = delete;

  // Whether the chosen read came; whether the file was cut before it.
  bool Reached() const { return reached_.load(); }
  bool Cut() const { return cut_.load(); }

 private:
  void Run() {
    alignas(fanotify_event_metadata) char buffer[4096];
    running_ = true;
    while (!stop_) {
      pollfd watched{fan_, POLLIN, 0};
      if (poll(&watched, 1, 20) <= 0) continue;
      const ssize_t n = read(fan_, buffer, sizeof buffer);
      if (n <= 0) continue;
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
      for (ssize_t left = n; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
        if ((event->mask & FAN_ACCESS_PERM) != 0 && ++reads_ == at_) {
          reached_ = true;
          cut_ = truncate(path_.c_str(), size_) == 0;
        }
        if (event->fd < 0) continue;
        const fanotify_response allow{event->fd, FAN_ALLOW};
        // A read not answered waits until the gate closes, which lets it through.
        const bool answered = write(fan_, &allow, sizeof allow) == sizeof allow;
        close(event->fd);
        if (!answered) return;
      }
    }
  }

  std::string path_;
  unsigned at_;
  off_t size_;
  unsigned reads_ = 0;
  std::atomic<bool> running_{false}, reached_{false}, cut_{false}, stop_{false};
  int fan_ = -1;
  std::thread thread_;
};

}  // namespace reliability

#endif
