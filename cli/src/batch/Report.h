// The report of a convert run on standard output: one line a file (with --json, one
// object; with -q the failures only; up-to-date files and times with -v) in walk order, each as soon as every earlier file is finished, with the progress
// bar on standard error kept below them; then the summary.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/ConvertOptions.h"
#include "batch/Jobs.h"
#include "batch/Scheduler.h"

namespace pelmor::cli {

// The "options" object of a --json line (and of --changed's records): false or null where
// an option is off.
nlohmann::ordered_json TextureOptionsJson(const ConversionOptions& options);

// How many jobs ended in each way.
struct Tally {
  size_t converted = 0, errors = 0, upToDate = 0, wouldConvert = 0, notStarted = 0;
  size_t matted = 0;  // converted with the white matte kept
  void Count(const Job& job);
};

// Prints the line of each job as the scheduler finishes it, until the threads end.
Tally ReportInWalkOrder(const std::vector<Job>& jobs, Scheduler& scheduler, const ConvertOptions& options,
                        std::FILE* out);

// The closing line ("Processing Complete: ... in 1.2 s", or the summary object), line
// break included.
std::string Summary(const Tally& tally, const ConvertOptions& options, double seconds);

// "0.42 s", "12.3 s", "3 min 05 s": a time as the report gives it.
std::string Duration(double seconds);

}  // namespace pelmor::cli
