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
    std::lock_guard<std::mutex> lock(mutex_);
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
  std::unique_lock<std::mutex> lock(mutex_);
  roomLeft_.wait(lock, [this] { return queue_.size() < kCapacity || abandoned_; });
  if (abandoned_) return;
  queue_.push_back(std::move(message));
  Wake();
}

std::vector<BatchWorker::Message> BatchWorker::TakeAll() {
  std::vector<Message> taken;
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty()) {
    wakePending_ = false;
    return taken;
  }
  taken.reserve(queue_.size());
  for (Message& message : queue_) taken.push_back(std::move(message));
  queue_.clear();
  roomLeft_.notify_one();
  return taken;
}

bool BatchWorker::StillWaiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty()) wakePending_ = false;
  return !queue_.empty();
}

bool BatchWorker::Ended() {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_ && queue_.empty();
}

void BatchWorker::Join() {
  if (thread_.joinable() && !OnWorker()) thread_.join();
}

void BatchWorker::Abandon() {
  stop_.store(true);
  std::lock_guard<std::mutex> lock(mutex_);
  abandoned_ = true;
  queue_.clear();
  roomLeft_.notify_all();
}

}  // namespace pelmorui
