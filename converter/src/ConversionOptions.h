// What a caller may ask of a conversion beyond the library's own behaviour. Default
// options give exactly the texture ConvertPelmor writes.
#pragma once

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
  bool unmatte = false;
  bool bleed = false;
  ResizeRule resize = ResizeRule::None;

  // The mip chain.
  MipFilter mipFilter = MipFilter::Box;
  bool linear = false;         // colour filtered in linear light
  double alphaCoverage = 0.0;  // 0: off; else the reference (0 < ref < 1)

  // Whether any stage beyond the library's streamed box chain is asked for.
  bool UsesStages() const {
    return unmatte || bleed || resize != ResizeRule::None || mipFilter != MipFilter::Box || linear ||
           alphaCoverage != 0.0;
  }
};

// The one conversion path. ConvertPelmor is ConvertDocument(path, ConversionOptions{}).
ConvertResult ConvertDocument(const char* path, const ConversionOptions& options);

}  // namespace pelmor
