// The second source of a document's picture: its layers composited, for a document saved
// without a real flattened image (image resource 0x0421 says so) or when asked for.
#pragma once

#include <vector>

#include "Image.h"
#include "formats/psd/Compositor.h"
#include "formats/psd/LayerTree.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdSections.h"
#include "pelmor/pelmor.h"

namespace pelmor {

// Whether the image data holds the picture: false only where resource 0x0421 (version
// info) says there is no real merged image; a document without it has one.
bool HasRealMergedImage(ByteSpan resources);

// Whether the document's picture is made from its layers: asked, or no real merged image,
// for a grey or RGB document of 8, 16 or 32 bits or an indexed one of 8.
bool ComposesLayers(const PsdSections& sections, const PsdHeader& header, bool asked);

// The layer tree to composite, read and checked: 0; 13 for a layer section that does not
// hold what it claims or one with nothing to show; 8 when memory cannot be had.
ConvertResult ReadCompositeTree(const PsdSections& sections, const PsdHeader& header, psd::LayerTree& tree);

// The layers composited into the converter's picture: 0; 13 for a layer section that does
// not hold what it claims or one with nothing to show; 8 when memory cannot be had.
// skipped (when given) receives what the compositor left out. The conversions take the
// colours matted as Photoshop saves them, so that a document saved without its flattened
// image converts as it would with one.
ConvertResult ComposeLayers(const PsdSections& sections, const PsdHeader& header, Image& out,
                            std::vector<psd::SkippedItem>* skipped = nullptr,
                            psd::CompositeColours colours = psd::CompositeColours::MattedAsSaved);

}  // namespace pelmor
