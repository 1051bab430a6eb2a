// pelmor inspect of a document or picture: what its header (and a document's layer
// section) says, and what convert would make of it with the options given.
#pragma once

#include <cstdio>
#include <string>

#include "ConversionOptions.h"

namespace pelmor::cli {

// Whether the file's content is a picture kind convert reads (PSD, PSB, PNG, JPEG, TGA,
// BMP), whatever its name; a Raw texture is none, nor a file that is no regular file.
bool IsPictureFile(const std::string& path);

// Prints the picture's facts and convert's verdict under options, asked of the converter's
// own probe (with json, one object on one line); true when its header could be read.
bool InspectDocument(const std::string& path, const ConversionOptions& options, bool json, std::FILE* out);

}  // namespace pelmor::cli
