// Writes a texture's bytes on a thread of its own, in the order they are handed over, so
// that making the next bytes overlaps the system's copying of the last ones: on a fast
// disk the copy costs about as much as making them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/FileAccess.h"

namespace pelmor {

// Where the spans go, in the order they are handed over.
class SpanWriter {
 public:
  virtual platform::SystemError Write(const uint8_t* bytes, size_t size) = 0;
  // As Write, for a span with room before it that the writer may fill (a header).
  virtual platform::SystemError WriteFirst(uint8_t* bytes, size_t size) = 0;

 protected:
  ~SpanWriter() = default;
};

class WriteBehind {
 public:
  // Unthreaded, or without a thread to be had, each span is written as it is handed over.
  explicit WriteBehind(SpanWriter& writer, bool threaded = true);
  ~WriteBehind();  // waits until everything handed over is written
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Queues bytes, which must stay as they are until WaitWritten counts them. After a
  // failure, nothing more is written.
  void Hand(const uint8_t* bytes, size_t size);
  // As Hand, through SpanWriter::WriteFirst: the header in the room before bytes.
  void HandFirst(uint8_t* bytes, size_t size);
  // Waits until the first count spans handed over are written (or writing failed).
  void WaitWritten(uint64_t count);
  bool Failed();
  // Whether the spans are written on a thread of their own.
  bool Threaded() const { return thread_.joinable(); }
  // Waits for everything handed over; the first failure, or 0.
  platform::SystemError Finish();

 private:
  struct Span {
    const uint8_t* bytes;
    size_t size;
    uint8_t* first;  // bytes again when they go through WriteFirst, else null
  };
  static constexpr size_t kQueue = 16;

  void Queue(const Span& span);
  platform::SystemError WriteSpan(const Span& span);
  void Run();

  SpanWriter& writer_;
  std::mutex lock_;
  std::condition_variable changed_;
  Span queue_[kQueue] = {};
  uint64_t handed_ = 0;
  uint64_t written_ = 0;
  platform::SystemError failure_ = platform::kOk;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace pelmor
