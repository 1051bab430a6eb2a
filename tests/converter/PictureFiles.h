// The PNG and JPEG fixtures (tests/fixtures/png, jpeg; made by make-pictures there) and
// what the picture tests compare them with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "Image.h"
#include "TestFiles.h"

namespace pelmor_test {

inline std::string FixtureFile(const std::string& name) {
  const std::string dir = PELMOR_FIXTURE_DIR;
#if defined(_WIN32)
  // Cross-built and run under Wine, the source tree is a Unix path: Wine's drive Z: holds it.
  if (!dir.empty() && dir[0] == '/') return "Z:" + dir + "/" + name;
#endif
  return dir + "/" + name;
}

// The fixture's bytes; an empty vector (and a failure) when it is missing.
inline Bytes Fixture(const std::string& name) {
  auto bytes = ReadBytes(FixtureFile(name));
  if (!bytes) ADD_FAILURE() << "missing fixture " << name;
  return bytes ? *bytes : Bytes{};
}

// A picture as the reference files hold it: R, G, B, A bytes, the top row first.
inline Bytes TopDownRgba(const pelmor::Image& image) {
  Bytes out;
  out.reserve(image.texels.size());
  for (uint32_t y = image.height; y-- > 0;) {
    const uint8_t* t = image.Row(y);
    for (uint32_t x = 0; x < image.width; ++x, t += 4)
      out.insert(out.end(), {t[pelmor::kRed], t[pelmor::kGreen], t[pelmor::kBlue], t[pelmor::kAlpha]});
  }
  return out;
}

// A picture no decoder makes, to show that a refusal leaves the caller's picture alone.
inline pelmor::Image Untouched() {
  pelmor::Image image;
  image.width = 1;
  image.height = 1;
  image.texels = {1, 2, 3, 4};
  return image;
}
inline bool IsUntouched(const pelmor::Image& image) {
  return image.width == 1 && image.height == 1 && image.texels == pelmor::Texels{1, 2, 3, 4};
}

// Every fixture named, cut at every byte, is refused with 13 by decode, the picture left alone.
template <typename Decode>
void ExpectEveryCutRefused(Decode decode, const std::string& folder, std::initializer_list<const char*> names,
                           const char* extension) {
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const Bytes file = Fixture(folder + "/" + name + extension);
    for (size_t cut = 0; cut < file.size(); ++cut) {
      pelmor::Image image = Untouched();
      ASSERT_EQ(decode(file.data(), cut, image), PELMOR_ERROR_INVALID_DATA) << "cut at " << cut;
      ASSERT_TRUE(IsUntouched(image));
    }
  }
}

}  // namespace pelmor_test
