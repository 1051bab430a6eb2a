#pragma once
// The one worker thread of a folder batch or of a drop's conversions. The worker hands its log
// messages, in order, to the window's thread through a short queue: when the queue is full the
// worker waits on it, never on the window, and the window's thread takes messages when it has
// time. So a long batch neither holds the window nor floods it, and closing is served at once.

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "conversion/StatusLog.h"

namespace pelmorui {

class BatchWorker {
 public:
  using Message = std::vector<LogPiece>;

  // Messages waiting at most: one turn of the window's thread appends them in a change or two
  // of the text box.
  static constexpr size_t kCapacity = 64;

  // The window is posted `wake` whenever messages wait and no wake is outstanding, and once
  // more when the job has returned.
  BatchWorker(HWND window, UINT wake);
  // Abandons the queue and waits for the file under way.
  ~BatchWorker();
  BatchWorker(const BatchWorker&) = delete;
  BatchWorker& operator=(const BatchWorker&) = delete;

  // Runs job on the worker thread.
  void Start(std::function<void()> job);
  bool OnWorker() const { return std::this_thread::get_id() == thread_.get_id(); }

  // Worker side. Say queues a message, waiting while the queue is full.
  void Say(Message message);
  bool StopRequested() const { return stop_.load(); }

  // Window side.
  // The job is asked to end after the file under way.
  void RequestStop() { stop_.store(true); }
  // Every message waiting; when none is, the next one queued posts a wake again.
  std::vector<Message> TakeAll();
  // Whether messages still wait; when none does, the next one queued posts a wake again.
  bool StillWaiting();
  // The job has returned and every message of it has been taken.
  bool Ended();
  // Waits for the thread once the job has returned.
  void Join();
  // The window is going: messages are dropped from now on, and the worker no longer waits.
  void Abandon();

 private:
  void Wake();  // under the lock: posts a wake unless one is outstanding

  // The system's slim lock and condition variable hold no kernel object, so a batch's
  // handle count stays what it was when the batch began, however the threads meet.
  class Locked {
   public:
    explicit Locked(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~Locked() { ReleaseSRWLockExclusive(&lock_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    SRWLOCK& lock_;
  };

  HWND window_;
  UINT wake_;
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE roomLeft_ = CONDITION_VARIABLE_INIT;
  std::deque<Message> queue_;
  bool wakePending_ = false;
  bool finished_ = false;
  bool abandoned_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace pelmorui
