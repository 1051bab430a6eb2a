// One file of a convert run, what became of it, and how it is run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/ConvertOptions.h"
#include "batch/MemoryBudget.h"
#include "batch/Walk.h"
#include "formats/psd/PsdCompositeNote.h"

namespace pelmor::cli {

enum class Outcome { Converted, Failed, UpToDate, WouldConvert, NotStarted };

struct Job {
  WalkEntry entry;
  Outcome outcome = Outcome::Failed;
  int32_t result = 0;    // the converter's, where it was asked
  std::string message;   // the words of the job's line
  double seconds = 0;    // how long its conversion took
  uint64_t bytes = 0;    // the document's size, by which the progress bar goes
  bool matted = false;   // converted with Photoshop's white matte kept in its colours
  // The texture made: its sides, its number of levels and its size in bytes.
  uint32_t width = 0, height = 0;
  size_t levels = 0;
  uint64_t textureBytes = 0;
  std::vector<std::string> warnings = {};  // what the converter and the command tell of a converted file
  CompositeNote composite = {};  // a converted document's: saved picture or layers, what was skipped
};

// Converts the job's document within the budget, or says why not: after Ctrl+C it is not
// started; a folder that could not be read, a stem that another kind shares, an up-to-date
// texture (--changed) and a dry run convert nothing. A texture made with --alpha-coverage
// from soft alpha carries a warning.
void RunJob(Job& job, const ConvertOptions& options, MemoryBudget& budget);

}  // namespace pelmor::cli
