#include "batch/Jobs.h"

#include <chrono>

#include "batch/ChangeState.h"
#include "batch/Matte.h"
#include "batch/Messages.h"
#include "raw/RawFile.h"
#include "batch/OutputTree.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"

namespace pelmor::cli {
namespace {

bool IsUpToDate(const WalkEntry& entry) {
  int64_t source = 0;
  int64_t texture = 0;
  return KindOf(entry.texture) == PathKind::File && ModificationTime(entry.path, source) &&
         ModificationTime(entry.texture, texture) && texture >= source;
}

// What --json says of the texture made, from its header.
void DescribeTexture(Job& job) {
  raw::RawFile file;
  if (!file.Open(job.entry.texture)) return;
  const raw::Layout& layout = file.GetLayout();
  job.width = layout.header.width;
  job.height = layout.header.height;
  job.levels = layout.levels.size();
  FileSize(job.entry.texture, job.textureBytes);
}

}  // namespace

void RunJob(Job& job, const ConvertOptions& options, MemoryBudget& budget) {
  if (Interrupted()) {
    job.outcome = Outcome::NotStarted;
    return;
  }
  if (job.entry.folderError) {
    job.outcome = Outcome::Failed;
    job.message = "cannot read this folder (" + job.entry.error + ")";
    return;
  }
  if (!job.entry.alsoMadeFrom.empty()) {
    job.outcome = Outcome::Failed;
    job.message = "also made from " + job.entry.alsoMadeFrom + "; skipped";
    return;
  }
  if (options.changed && IsUpToDate(job.entry) &&
      (!options.changeState || options.changeState->MadeAlike(job.entry.texture))) {
    job.outcome = Outcome::UpToDate;
    job.message = "up to date";
    return;
  }
  if (options.dryRun) {
    if (KindOf(job.entry.path) == PathKind::Missing) {
      job.outcome = Outcome::Failed;
      job.result = 2;
      job.message = ResultMessage(2);
      return;
    }
    job.outcome = Outcome::WouldConvert;
    job.message = "would convert";
    return;
  }
  ConversionOptions texture = options.texture;
  texture.strict = options.strict;
  const auto start = std::chrono::steady_clock::now();
  job.result = options.output.empty() ? ConvertWithin(budget, job.entry.path, texture)
                                      : ConvertInto(budget, job.entry.path, job.entry.texture, texture);
  job.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  job.outcome = job.result == 0 ? Outcome::Converted : Outcome::Failed;
  if (job.result == 0 && options.changeState) options.changeState->Record(job.entry.texture);
  job.matted = job.result == 0 && !texture.unmatte && CarriesWhiteMatte(job.entry.path);
  if (job.result == 0) DescribeTexture(job);
  job.message = ResultMessage(job.result);
}

}  // namespace pelmor::cli
