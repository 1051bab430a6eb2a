// Whether a document's merged colours carry Photoshop's white matte, which the default
// conversion keeps (and --unmatte removes): the report counts them to say so once.
#pragma once

#include <string>

namespace pelmor::cli {

// From the document's header and layer section alone; false for a picture or a file that
// cannot be read.
bool CarriesWhiteMatte(const std::string& document);

// The closing hint for count such documents ("" for none).
std::string MatteHint(size_t count);

}  // namespace pelmor::cli
