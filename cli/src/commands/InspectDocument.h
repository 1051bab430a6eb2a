// pelmor inspect of a Photoshop document: what its header and layer section say, and
// what convert would make of it.
#pragma once

#include <cstdio>
#include <string>

namespace pelmor::cli {

// Whether the file begins with a document's signature ("8BPS").
bool IsDocumentFile(const std::string& path);

// Prints the document's facts (with json, one object on one line); true when its header
// could be read.
bool InspectDocument(const std::string& path, bool json, std::FILE* out);

}  // namespace pelmor::cli
