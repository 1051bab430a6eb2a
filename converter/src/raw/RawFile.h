// A Raw texture on disk, read through its examined layout: only the header is read on
// opening, and a level only when asked for, checked against what the file holds.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "Image.h"
#include "raw/RawFormat.h"

namespace pelmor::raw {

class RawFile {
 public:
  // False (with OpenError) when the file cannot be opened or sized; a damaged texture
  // opens, and its Layout says what is wrong.
  bool Open(const std::string& path);
  const std::string& OpenError() const { return openError_; }
  const Layout& GetLayout() const { return layout_; }

  // Level n of a sound texture as an Image (its texels exactly as stored). False with a
  // reason when there is no such level or the file no longer holds it.
  bool ReadLevel(size_t n, Image& out, std::string& error);

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  std::string openError_;
  Layout layout_;
};

}  // namespace pelmor::raw
