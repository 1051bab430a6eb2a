// The layer section of a document read into the compositor's layer tree: every layer's
// pixels (8-bit from the layer section, 16- and 32-bit from its 'Lr16' / 'Lr32' block),
// names, visibility, opacities, clipping, masks, groups, solid fills, vector shapes and
// masks, and the colour overlay. What the compositor cannot render is left out and named
// in the tree's skipped list.
#pragma once

#include <vector>

#include "formats/psd/LayerTree.h"
#include "formats/psd/PsdLayerRecords.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdSections.h"
#include "pelmor/pelmor.h"

namespace pelmor {

// 0 and the tree; 13 when the layer section, a record or a channel does not hold what it
// claims (out is then left empty), -2 for a mode other than grey, indexed (8 bits; its
// layers' index channels are taken through the palette into RGB) or RGB; 8 when memory
// cannot be had. pixels false reads the records only (for telling what is there).
ConvertResult ReadLayerTree(const PsdSections& sections, const PsdHeader& header, psd::LayerTree& out,
                            bool pixels = true);

// The layer records of the document's depth (the layer info's, or for 16 and 32 bits its
// 'Lr16' / 'Lr32' block's), as ReadLayerTree reads them: 0, or 13.
ConvertResult ReadDepthRecords(const PsdSections& sections, const PsdHeader& header,
                               std::vector<PsdLayerRecord>& records);

// A record's section divider type ('lsct' / 'lsdk'): 0 for a layer, 1 or 2 for a group,
// 3 for the divider that ends one (which comes first, the records going bottom to top).
int DividerType(const PsdLayerRecord& record);

// Whether a tree has anything to show: a visible layer with pixels or a fill.
bool HasRenderableLayer(const psd::LayerTree& tree);

}  // namespace pelmor
