// Where a file's own structure says its data goes on past the end of the file, told
// without decoding a pixel: the words of a file that could not be read.
#pragma once

#include <cstdint>
#include <string>

namespace pelmor {

struct DataEnd {
  std::string part;  // what the file ends inside of ("image data", "header", ...); "" when
                     // it holds all its structure claims
  uint64_t end = 0;  // where that part should end; 0 where the structure cannot tell
                     // (inside compressed data)
  uint64_t fileSize = 0;
  bool CutShort() const { return !part.empty(); }
};

}  // namespace pelmor
