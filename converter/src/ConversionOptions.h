// What a caller may ask of a conversion beyond the library's own behaviour. Default
// options give exactly the texture ConvertPelmor writes.
#pragma once

#include <string>
#include <vector>

#include "pelmor/pelmor.h"

namespace pelmor {

enum class MipFilter { Box, Triangle, Kaiser };
enum class ResizeRule { None, Nearest, Up, Down };

struct ConversionOptions {
  // Inputs: true takes only what the library takes (8-bit RGB/RGBA PSD and PSB); false
  // takes every picture kind and document mode the decoders read.
  bool strict = true;
  // The picture from the layers even where the document holds a real flattened image (a
  // document without one is always composited from them).
  bool layers = false;

  // Whole-image stages, in this order.
  bool opaque = false;  // every alpha taken as 255 (un-matting then has nothing to do)
  bool unmatte = false;
  bool bleed = false;
  ResizeRule resize = ResizeRule::None;

  // The mip chain.
  MipFilter mipFilter = MipFilter::Box;
  bool linear = false;         // colour filtered in linear light
  bool alphaWeighted = false;  // colour filtered weighted by alpha (also by the resize)
  double alphaCoverage = 0.0;  // 0: off; else the reference (0 < ref < 1)

  // Whether any stage beyond the library's streamed box chain is asked for.
  bool UsesStages() const {
    return opaque || unmatte || bleed || resize != ResizeRule::None || mipFilter != MipFilter::Box || linear ||
           alphaWeighted || alphaCoverage != 0.0;
  }
};

// What a conversion tells its caller beyond its result.
struct ConversionReport {
  // The result is the descriptor's failure: the texture itself was written.
  bool descriptorFailed = false;
  // What the decoder read past, or what the texture will look like, in words: a JPEG's
  // harmless warnings, a picture whose alpha is 0 everywhere.
  std::vector<std::string> warnings;
  // Level 0 was the layers' composite and kept the white matte Photoshop gives a saved
  // transparent one (un-matting was not asked).
  bool compositeMatted = false;
};

// The warning of a texture whose alpha is 0 in every texel of level 0.
inline constexpr const char kInvisibleWarning[] =
    "its alpha is 0 everywhere, so the texture is invisible (--opaque ignores the alpha)";

// The one conversion path. ConvertPelmor is ConvertDocument(path, ConversionOptions{}).
ConvertResult ConvertDocument(const char* path, const ConversionOptions& options,
                              ConversionReport* report = nullptr);

}  // namespace pelmor
