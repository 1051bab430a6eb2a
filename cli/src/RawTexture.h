// Reads a Raw texture through one bounded reader: the header and the level layout are
// checked against the file before anything else of it is trusted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelmor::cli {

struct RawLevel {
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t offset = 0;  // from the start of the file
  uint64_t bytes = 0;
};

struct RawInfo {
  bool readable = false;     // the file could be opened and sized
  std::string openError;     // when not readable
  uint64_t fileSize = 0;
  bool headerComplete = false;
  uint32_t magic = 0, format = 0;
  uint16_t reserved = 0, levelCount = 0, width = 0, height = 0;
  std::vector<RawLevel> levels;  // as many as the header describes and fit
  uint64_t expectedSize = 0;     // 16 + every level the header promises
  std::vector<std::string> problems;  // empty for a sound texture
  bool Valid() const { return readable && problems.empty(); }
};

inline constexpr uint32_t kRawMagic = 0x52617069;   // "ipaR" in the file
inline constexpr uint32_t kRawFormat = 0x38383838;  // "8888"

// Examines the header bytes against the size of the file they came from.
RawInfo ExamineRaw(const uint8_t* header, size_t headerBytes, uint64_t fileSize);

// Opens the file and examines it; reads only its first 16 bytes.
RawInfo InspectRawFile(const std::string& path);

// Reads one level of a valid texture as RGBA rows, top row first. False with a reason
// when the file cannot be read as examined.
bool ReadLevelRgba(const std::string& path, const RawLevel& level, std::vector<uint8_t>& rgba, std::string& error);

}  // namespace pelmor::cli
