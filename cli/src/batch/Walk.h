// Turns the paths of a convert command into the list of documents, in walk order.
#pragma once

#include <string>
#include <vector>

#include "batch/PictureKinds.h"

namespace pelmor::cli {

struct WalkEntry {
  std::string path;   // the document, or the folder that could not be read
  bool folderError = false;
  std::string error;  // the system's description, for a folder error
  std::string alsoMadeFrom;  // another file of another kind that makes the same texture
  std::string relative;      // its path below the folder given, or its name when given itself
  std::string texture;       // the texture it makes
};

// Orders names as the NTFS listing does: ignoring case, ties broken by the bytes.
void SortNames(std::vector<std::string>& names);

// A file is taken as given; a folder gives the names that kinds takes (by default those
// ending in ".psd") sorted by name, then (with recursive) each sub-folder in name order,
// depth first, leaving out the files and folders whose path below it matches one of
// exclude (batch/Glob.h). A path that does not exist is passed on as a file, so that the
// converter reports it. A file named twice (a.psd and the folder that holds it) is taken
// once, where it first comes. Files of different kinds that would make one texture name
// the first other one in alsoMadeFrom, and are not to be converted.
// Each texture lies beside its document, or with output at the document's relative path
// below output (batch/OutputTree.h).
std::vector<WalkEntry> CollectDocuments(const std::vector<std::string>& paths, bool recursive,
                                        const IncludeKinds& kinds = {},
                                        const std::vector<std::string>& exclude = {},
                                        const std::string& output = {});

// The texture the converter writes for a document (its MakeTexturePaths): the stem cut
// at the last '.' of the file name (never of a folder name), then ".raw".
std::string TexturePath(const std::string& document);

// The texture a document makes, spelt so that two spellings of one file are one key.
std::string TextureKey(const std::string& document);

// The path spelt so that two spellings of one file are one key.
std::string PathKey(const std::string& path);

}  // namespace pelmor::cli
