// What a conversion of a document makes its picture from, for telling the user: the
// flattened image as saved, or the layers (how many were composited, what was left out).
// Reads the layer records only, never their pixels.
#pragma once

#include <string>
#include <vector>

#include "formats/psd/LayerTree.h"

namespace pelmor {

struct CompositeNote {
  bool psd = false;     // the file is a PSD or PSB document
  bool layers = false;  // its picture is the layers' composite
  int composited = 0;   // the layers drawn (groups not counted, hidden ones not either)
  std::vector<psd::SkippedItem> skipped;
};

// asked: the layers option. A file that cannot be read says nothing (psd false).
CompositeNote DescribeComposite(const char* path, bool asked);

// "3 layers composited; skipped: 1 adjustment layer 'Curves 1', layer effects on 'Title'".
std::string CompositeNoteText(const CompositeNote& note);
// Its part after "skipped: " (empty when nothing was).
std::string SkippedText(const CompositeNote& note);

}  // namespace pelmor
