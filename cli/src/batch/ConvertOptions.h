// What a convert run is asked to do: which files, how many at once, with which texture
// options, and how it reports them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ConversionOptions.h"
#include "batch/PictureKinds.h"

namespace pelmor::cli {

class ChangeState;

struct ConvertOptions {
  std::vector<std::string> paths;
  bool recursive = false;
  unsigned jobs = 1;
  bool quiet = false;    // errors and the summary only, no progress bar
  bool verbose = false;  // every file, with its time
  bool json = false;
  bool dryRun = false;
  bool changed = false;
  ConversionOptions texture;  // default: the texture the window makes
  IncludeKinds include;       // what a folder walk takes
  std::vector<std::string> exclude;  // what it leaves out (batch/Glob.h)
  std::string output;                // -o: the folder the textures go into ("" beside each document)
  bool strict = false;        // only what the library converts (PSD), refused as it refuses
  ChangeState* changeState = nullptr;  // --changed: the records of the options textures were made with
  uint64_t memoryMiB = 0;  // what the conversions running at once may hold; 0: from the system
};

}  // namespace pelmor::cli
