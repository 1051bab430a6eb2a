/*
 * Passes spans from a caller to a writer through a ring of fixed size. Queue adds at handed_, Run
 * takes at written_, and both counters only grow, so their difference is the number of spans
 * outstanding. Without a thread, Queue writes directly and keeps the counters equal, so the
 * waiting calls return at once. The first failure is kept and stops later writes.
 */
#include "threads/WriteBehind.h"

#include <system_error>

namespace pelmor {

WriteBehind::WriteBehind(SpanWriter& writer, bool threaded) : writer_(writer) {
  if (!threaded) return;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // Written on the caller's thread instead.
  }
}

WriteBehind::~WriteBehind() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

platform::SystemError WriteBehind::WriteSpan(const Span& span) {
  return span.first ? writer_.WriteFirst(span.first, span.size) : writer_.Write(span.bytes, span.size);
}

void WriteBehind::Hand(const uint8_t* bytes, size_t size) { Queue(Span{bytes, size, nullptr}); }

void WriteBehind::HandFirst(uint8_t* bytes, size_t size) { Queue(Span{bytes, size, bytes}); }

void WriteBehind::Queue(const Span& span) {
  if (!thread_.joinable()) {
    if (failure_ == platform::kOk) failure_ = WriteSpan(span);
    ++handed_;
    ++written_;
    return;
  }
  std::unique_lock<std::mutex> hold(lock_);
  // A slot is free only once its span is written: span 16 goes into slot 0 after span 0 is done.
  changed_.wait(hold, [&] { return handed_ - written_ < kQueue; });
  queue_[handed_ % kQueue] = span;
  ++handed_;
  hold.unlock();
  changed_.notify_all();
}

void WriteBehind::WaitWritten(uint64_t count) {
  std::unique_lock<std::mutex> hold(lock_);
  // The test for written_ == handed_ ends the wait when count exceeds what was handed over.
  changed_.wait(hold, [&] { return written_ >= count || written_ == handed_ || failure_ != platform::kOk; });
}

bool WriteBehind::Failed() {
  const std::lock_guard<std::mutex> hold(lock_);
  return failure_ != platform::kOk;
}

platform::SystemError WriteBehind::Finish() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return written_ == handed_; });
  return failure_;
}

void WriteBehind::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [&] { return written_ < handed_ || closing_; });
    if (written_ == handed_) return;  // closing, and nothing left
    const Span span = queue_[written_ % kQueue];
    // After a failure spans are still counted off unwritten; otherwise Queue and Finish would wait
    // forever.
    const bool write = failure_ == platform::kOk;
    hold.unlock();
    const platform::SystemError e = write ? WriteSpan(span) : platform::kOk;
    hold.lock();
    if (failure_ == platform::kOk) failure_ = e;
    ++written_;
    changed_.notify_all();
  }
}

}  // namespace pelmor
