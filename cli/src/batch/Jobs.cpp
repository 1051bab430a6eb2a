#include "batch/Jobs.h"

#include "batch/Messages.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"

namespace pelmor::cli {
namespace {

bool IsUpToDate(const std::string& document) {
  int64_t source = 0;
  int64_t texture = 0;
  return KindOf(TexturePath(document)) == PathKind::File && ModificationTime(document, source) &&
         ModificationTime(TexturePath(document), texture) && texture >= source;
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
  if (options.changed && IsUpToDate(job.entry.path)) {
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
  job.result = ConvertWithin(budget, job.entry.path, texture);
  job.outcome = job.result == 0 ? Outcome::Converted : Outcome::Failed;
  job.message = ResultMessage(job.result);
  // What the picture was made from, and what was left out of it.
  if (job.result == 0 || job.result == 13) job.composite = DescribeComposite(job.entry.path.c_str(), texture.layers);
  if (job.result == 13 && job.composite.layers)
    job.message = "saved without a flattened image, and none of its layers can be drawn (result 13)" +
                  (job.composite.skipped.empty() ? std::string() : "; skipped: " + SkippedText(job.composite));
}

}  // namespace pelmor::cli
