#pragma once
// The texture options a conversion asks of the library, as the fields of its public options
// struct, and which files a batch takes with them. Default options are ConvertPelmor's own
// conversion, and with them a batch takes exactly what it takes without options.

#include <cstdint>
#include <string>

#include "pelmor/pelmor.h"

namespace pelmorui {

struct TextureOptions {
  uint32_t flags = 0;  // PELMOR_OPTION_* bits
  int32_t mipFilter = PELMOR_MIP_BOX;
  int32_t resize = PELMOR_RESIZE_NONE;
  double alphaCoverage = 0.0;  // 0: off; else the reference, 0 < REF < 1

  bool operator==(const TextureOptions&) const = default;
  bool IsDefault() const { return *this == TextureOptions{}; }
  bool AllKinds() const { return (flags & PELMOR_OPTION_ALL_KINDS) != 0; }
  // The struct PelmorConvertWithOptions takes.
  PelmorOptions ForLibrary() const;
};

// The name endings of the picture kinds the library reads with PELMOR_OPTION_ALL_KINDS.
inline constexpr const wchar_t* kPictureExtensions[] = {L".psd", L".psb", L".png", L".tga",
                                                        L".bmp", L".jpg", L".jpeg"};

// Whether a batch takes the file of this name (or path): one holding ".psd", ignoring case;
// with every picture kind on, one ending in one of their extensions, ignoring case.
bool TakesFile(const std::wstring& name, const TextureOptions& options);

}  // namespace pelmorui
