#include "batch/Jobs.h"

#include <chrono>

#include "batch/ChangeState.h"
#include "batch/Matte.h"
#include "batch/Messages.h"
#include "batch/OutputTree.h"
#include "pipeline/Probe.h"
#include "raw/RawFile.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "raw/RawFile.h"
#include "stages/AlphaCoverage.h"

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

// Alpha coverage is meant for alpha-tested art; on soft alpha it rewrites the levels'
// alpha heavily. Told from the level 0 just written, the one the coverage was measured on.
bool MadeFromSoftAlpha(const std::string& texturePath) {
  raw::RawFile texture;
  Image level0;
  std::string error;
  if (!texture.Open(texturePath) || !texture.ReadLevel(0, level0, error)) return false;
  return IsSoftAlpha(level0.texels.data() + 3, size_t{level0.width} * level0.height, 4);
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
  ConversionOptions texture = options.texture;
  texture.strict = options.strict;
  if (options.dryRun) {
    // Every check the conversion makes before it writes, from the converter itself.
    job.result = ProbeDocument(job.entry.path.c_str(), texture).result;
    job.outcome = job.result == 0 ? Outcome::WouldConvert : Outcome::Failed;
    job.message = job.result == 0 ? "would convert"
                                  : "would be refused: " + DocumentMessage(job.entry.path, job.result, {}, texture);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  ConversionReport report;
  job.result = options.output.empty() ? ConvertWithin(budget, job.entry.path, texture, &report)
                                      : ConvertInto(budget, job.entry.path, job.entry.texture, texture, &report);
  job.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  job.outcome = job.result == 0 ? Outcome::Converted : Outcome::Failed;
  if (job.result == 0 && options.changeState) options.changeState->Record(job.entry.texture);
  if (job.result == 0) DescribeTexture(job);
  job.message = DocumentMessage(job.entry.path, job.result, report, texture);
  job.warnings = report.warnings;
  if (job.result == 0 && texture.alphaCoverage > 0 && MadeFromSoftAlpha(job.entry.texture))
    job.warnings.push_back("soft alpha: --alpha-coverage rewrites it heavily; it is meant for alpha-tested art");
  // What the picture was made from, and what was left out of it.
  if (job.result == 0 || job.result == 13) job.composite = DescribeComposite(job.entry.path.c_str(), texture.layers);
  // A composite is matted as Photoshop saves one; a flattened image as its file says.
  job.matted = job.result == 0 && (job.composite.layers ? report.compositeMatted
                                                        : !texture.unmatte && CarriesWhiteMatte(job.entry.path));
  if (job.result == 13 && job.composite.layers)
    job.message = "saved without a flattened image, and none of its layers can be drawn (result 13)" +
                  (job.composite.skipped.empty() ? std::string() : "; skipped: " + SkippedText(job.composite));
}

}  // namespace pelmor::cli
