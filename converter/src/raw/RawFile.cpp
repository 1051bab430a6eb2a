/*
 * Opens a Raw texture and reads its levels one by one. Open sizes the file, reads the header and
 * leaves the judgement to ExamineLayout; ReadLevel then relies on that layout for the place and
 * size of each level. Both share one stream, whose position each read moves.
 */
#include "raw/RawFile.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/FileAccess.h"

namespace pelmor::raw {
namespace {

bool Seek(std::FILE* f, uint64_t offset) { return platform::SeekStream(f, static_cast<int64_t>(offset), SEEK_SET); }

bool SizeOf(std::FILE* f, uint64_t& size) {
  if (!platform::SeekStream(f, 0, SEEK_END)) return false;
  const int64_t end = platform::TellStream(f);
  if (end < 0) return false;
  size = static_cast<uint64_t>(end);
  // Back to the start, where Open reads the header next.
  return Seek(f, 0);
}

}  // namespace

bool RawFile::Open(const std::string& path) {
  // A FIFO or a device would keep fopen waiting, or never end.
  if (const platform::SystemError e = platform::CheckRegularFile(path); e == platform::kNotRegularFile) {
    openError_ = "not a regular file";
    return false;
  }
  file_.reset(std::fopen(path.c_str(), "rb"));
  uint64_t size = 0;
  if (!file_ || !SizeOf(file_.get(), size)) {
    openError_ = std::strerror(errno);
    file_.reset();
    return false;
  }
  uint8_t head[kHeaderSize] = {};
  const size_t got = std::fread(head, 1, sizeof head, file_.get());
  // A file shorter than the header is no read error: it opens, and ExamineLayout lists the
  // problem.
  if (got < sizeof head && std::ferror(file_.get())) {  // a folder, for one
    openError_ = std::strerror(errno);
    file_.reset();
    return false;
  }
  layout_ = ExamineLayout(head, got, size);
  return true;
}

bool RawFile::ReadLevel(size_t n, Image& out, std::string& error) {
  // A sound layout's levels add up to the file size seen by Open, so a forged header cannot make
  // the allocation below exceed that size.
  if (!file_ || !layout_.Sound() || n >= layout_.levels.size()) {
    error = "no level " + std::to_string(n) + " in this texture";
    return false;
  }
  const Level& level = layout_.levels[n];
  // Matters where size_t has 32 bits, since a level's byte count is held in 64.
  if (level.bytes > SIZE_MAX) {
    error = "level " + std::to_string(n) + " is too large for this system";
    return false;
  }
  try {
    out.texels.assign(static_cast<size_t>(level.bytes), 0);
  } catch (const std::bad_alloc&) {
    error = "not enough memory for a " + std::to_string(level.width) + " x " + std::to_string(level.height) + " level";
    return false;
  }
  out.width = level.width;
  out.height = level.height;
  out.matted = false;
  // Seeks every time, so levels can be read in any order. A short read means the file shrank after
  // Open; out then already has the new sides and must not be used.
  if (!Seek(file_.get(), level.offset) ||
      std::fread(out.texels.data(), 1, out.texels.size(), file_.get()) != out.texels.size()) {
    error = "the file ended early";
    return false;
  }
  return true;
}

}  // namespace pelmor::raw
