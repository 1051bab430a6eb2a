// pelmor inspect's part on a document's layers: whether its flattened image is real, the
// layer tree as the compositor reads it, and what it would leave out.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace pelmor::cli {

// Adds "has_composite", "layers" (nested: name, kind, blend_mode, opacity, visible, mask,
// clipping, children) and "skipped" to o.
void AddLayerTreeJson(const std::string& path, nlohmann::ordered_json& o);

// The same as indented lines.
void PrintLayerTree(const std::string& path, std::FILE* out);

}  // namespace pelmor::cli
