// pelmor convert: converts documents in parallel and reports them in walk order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ConversionOptions.h"
#include "batch/PictureKinds.h"
#include "commands/Command.h"
#include "commands/TextureOptions.h"

namespace pelmor::cli {

struct ConvertOptions {
  std::vector<std::string> paths;
  bool recursive = false;
  unsigned jobs = 1;
  bool quiet = false;
  bool json = false;
  bool dryRun = false;
  bool changed = false;
  ConversionOptions texture;  // default: the texture the window makes
  IncludeKinds include;       // what a folder walk takes
  bool strict = false;        // only what the library converts (PSD), refused as it refuses
  uint64_t memoryMiB = 0;  // what the conversions running at once may hold; 0: from the system
};

// At most this many conversions run at once: beyond it the converter's temporary
// names in one folder could run out.
inline constexpr unsigned kMaxJobs = 64;

unsigned DefaultJobs();

class ConvertCommand final : public Command {
 public:
  explicit ConvertCommand(CLI::App& app);
  // 0 when every document converted or was up to date, 1 when any failed or the report
  // could not be written, 130 when Ctrl+C stopped the run.
  int Run(std::FILE* out, std::FILE* err) override;

 private:
  ConvertOptions options_;
  std::string include_;  // --include as given
  TextureOptionValues texture_;
};

}  // namespace pelmor::cli
