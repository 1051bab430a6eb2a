/*
 * Runs one job on a thread and carries its messages to a window through a bounded queue. Say
 * queues and Wake posts; the window drains with TakeAll, then asks StillWaiting and Ended. lock_
 * guards the queue and the plain flags, while stop_ is atomic and read without it.
 */
#include "conversion/BatchWorker.h"

namespace pelmorui {

BatchWorker::BatchWorker(HWND window, UINT wake) : window_(window), wake_(wake) {}

BatchWorker::~BatchWorker() {
  Abandon();
  Join();
}

void BatchWorker::Start(std::function<void()> job) {
  thread_ = std::thread([this, job = std::move(job)] {
    try {
      job();
    } catch (const std::exception&) {
      // The job's own handlers ignore its errors; nothing may leave the thread.
    }
    Locked locked(lock_);
    finished_ = true;
    Wake();
  });
}

void BatchWorker::Wake() {
  if (wakePending_ || abandoned_) return;
  wakePending_ = true;
  PostMessageW(window_, wake_, 0, 0);
}

void BatchWorker::Say(Message message) {
  Locked locked(lock_);
  while (queue_.size() >= kCapacity && !abandoned_) SleepConditionVariableSRW(&roomLeft_, &lock_, INFINITE, 0);
  if (abandoned_) return;
  queue_.push_back(std::move(message));
  Wake();
}

std::vector<BatchWorker::Message> BatchWorker::TakeAll() {
  std::vector<Message> taken;
  Locked locked(lock_);
  // wakePending_ stays set when messages are taken, so no further wake is posted until this or
  // StillWaiting finds the queue empty.
  if (queue_.empty()) {
    wakePending_ = false;
    return taken;
  }
  taken.reserve(queue_.size());
  for (Message& message : queue_) taken.push_back(std::move(message));
  queue_.clear();
  WakeConditionVariable(&roomLeft_);
  return taken;
}

bool BatchWorker::StillWaiting() {
  Locked locked(lock_);
  if (queue_.empty()) wakePending_ = false;
  return !queue_.empty();
}

bool BatchWorker::Ended() {
  Locked locked(lock_);
  return finished_ && queue_.empty();
}

void BatchWorker::Join() {
  if (thread_.joinable() && !OnWorker()) thread_.join();
}

void BatchWorker::Abandon() {
  stop_.store(true);
  Locked locked(lock_);
  abandoned_ = true;
  queue_.clear();
  // A worker asleep in Say wakes, sees abandoned_ and returns; without this the destructor's Join
  // could wait forever on a full queue.
  WakeAllConditionVariable(&roomLeft_);
}

}  // namespace pelmorui
