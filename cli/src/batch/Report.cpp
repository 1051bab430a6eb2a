/*
 * Turns finished jobs into text or JSON lines, and their counts into a closing summary.
 * ReportInWalkOrder runs on the caller's thread: it waits on the scheduler for the next job in
 * order, counts and prints the run of finished jobs found there, and redraws the bar. It reads a
 * job only after AwaitFinished has reported it finished, since until then a worker may still be
 * writing to it.
 */
#include "batch/Report.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "batch/Leftovers.h"
#include "batch/Matte.h"
#include "batch/Messages.h"
#include "batch/Progress.h"
#include "platform/Console.h"

namespace pelmor::cli {
namespace {

const char* StatusWord(Outcome o) {
  switch (o) {
    case Outcome::Converted: return "done";
    case Outcome::Failed: return "error";
    case Outcome::UpToDate: return "up to date";
    case Outcome::WouldConvert: return "would convert";
    case Outcome::NotStarted: return "not started";
  }
  return "";
}

const char* FilterName(MipFilter f) {
  switch (f) {
    case MipFilter::Box: return "box";
    case MipFilter::Triangle: return "triangle";
    case MipFilter::Kaiser: return "kaiser";
  }
  return "box";
}

// ResizeRule::None gives nullptr, which TextureOptionsJson turns into a JSON null.
const char* RuleName(ResizeRule r) {
  switch (r) {
    case ResizeRule::Nearest: return "nearest";
    case ResizeRule::Up: return "up";
    case ResizeRule::Down: return "down";
    case ResizeRule::None: break;
  }
  return nullptr;
}

}  // namespace

nlohmann::ordered_json TextureOptionsJson(const ConversionOptions& o) {
  nlohmann::ordered_json j;
  j["opaque"] = o.opaque;
  j["unmatte"] = o.unmatte;
  j["bleed"] = o.bleed;
  j["mip_filter"] = FilterName(o.mipFilter);
  j["linear"] = o.linear;
  j["alpha_weighted"] = o.alphaWeighted;
  // A default-made JSON value is null, so zero or less is written as null and not as a number.
  j["alpha_coverage"] = o.alphaCoverage > 0 ? nlohmann::ordered_json(o.alphaCoverage) : nlohmann::ordered_json();
  const char* rule = RuleName(o.resize);
  j["resize"] = rule ? nlohmann::ordered_json(rule) : nlohmann::ordered_json();
  return j;
}

namespace {

// The stable word for a file the converter was not asked about.
const char* SkipReason(const Job& job) {
  // A folder that could not be read and a texture claimed by two files are tested before the
  // outcome, because they explain the job whatever outcome it carries.
  if (job.entry.folderError) return "folder_unreadable";
  if (!job.entry.alsoMadeFrom.empty()) return "same_texture";
  if (job.outcome == Outcome::UpToDate) return "up_to_date";
  return nullptr;
}

std::string Line(const Job& job, const ConvertOptions& options) {
  if (options.json) {
    nlohmann::ordered_json o = {{"path", job.entry.path}, {"status", StatusWord(job.outcome)}};
    // True when the converter itself produced the result: a conversion, or a failure that comes
    // neither from an unreadable folder nor from a shared texture name. Everything else gets a
    // null result and no "ms".
    const bool asked = job.outcome == Outcome::Converted ||
                       (job.outcome == Outcome::Failed && !job.entry.folderError && job.entry.alsoMadeFrom.empty());
    // What was not put to the converter has no result of its own, and says why.
    o["result"] = asked ? nlohmann::ordered_json(job.result) : nlohmann::ordered_json();
    if (asked && job.result != 0) {
      // strict is kept outside the texture options, so a copy takes it in before the reason is
      // looked up.
      ConversionOptions texture = options.texture;
      texture.strict = options.strict;
      // 13 from the layers says the file is whole but holds nothing the compositor draws.
      o["reason"] = job.result == 13 && job.composite.layers ? "nothing_to_draw"
                                                             : DocumentReason(job.entry.path, job.result, texture);
    } else if (const char* reason = SkipReason(job)) {
      o["reason"] = reason;
    }
    o["message"] = job.message;
    o["warnings"] = job.warnings;
    // The entry of an unreadable folder has no texture path to name.
    if (!job.entry.folderError) o["output"] = job.entry.texture;
    if (job.outcome == Outcome::Converted) {
      o["width"] = job.width;
      o["height"] = job.height;
      o["levels"] = job.levels;
      o["bytes"] = job.textureBytes;
      o["matted"] = job.matted;
    }
    if (asked) o["ms"] = static_cast<int64_t>(job.seconds * 1000 + 0.5);
    o["options"] = TextureOptionsJson(options.texture);
    // A document refused for having nothing to draw names what was left out too.
    if (job.composite.psd && (job.outcome == Outcome::Converted || job.composite.layers)) {
      o["composite"] = job.composite.layers ? "layers" : "saved";
      nlohmann::ordered_json skipped = nlohmann::ordered_json::array();
      for (const auto& s : job.composite.skipped) skipped.push_back({{"name", s.name}, {"kind", s.kind}});
      o["skipped"] = skipped;
    }
    return CompactJson(o) + "\n";
  }
  // The order of these tests matters. Quiet drops everything but failures, even with verbose;
  // up-to-date files then need verbose; and a dry run gives the bare path without a message. JSON
  // has returned above, so neither quiet nor verbose thins out its lines.
  if (options.quiet && job.outcome != Outcome::Failed) return "";
  if (!options.verbose && job.outcome == Outcome::UpToDate) return "";
  if (options.dryRun && job.outcome == Outcome::WouldConvert) return job.entry.path + "\n";
  // Only jobs that reached the converter show a time, the same cases as asked in the JSON branch.
  const bool timed = options.verbose && (job.outcome == Outcome::Converted || job.outcome == Outcome::Failed) &&
                     !job.entry.folderError && job.entry.alsoMadeFrom.empty();
  std::string line = job.entry.path + ": " + job.message;
  if (job.outcome == Outcome::Converted && job.composite.layers) line += "; " + CompositeNoteText(job.composite);
  for (const std::string& warning : job.warnings) line += " (warning: " + warning + ")";
  return line + (timed ? " (" + Duration(job.seconds) + ")" : "") + "\n";
}

// A second Ctrl+C: the files under way are given up, their temporary files removed.
[[noreturn]] void GiveUp(const std::vector<Job>& jobs, ProgressBar& progress, std::FILE* out) {
  progress.Hide();
  RemoveOwnTemporaryFiles(TextureFolders(jobs));
  std::fflush(out);
  std::_Exit(InterruptExitCode());
}

}  // namespace

void Tally::Count(const Job& job) {
  matted += job.matted;
  switch (job.outcome) {
    case Outcome::Converted: ++converted; break;
    case Outcome::Failed: ++errors; break;
    case Outcome::UpToDate: ++upToDate; break;
    case Outcome::WouldConvert: ++wouldConvert; break;
    case Outcome::NotStarted: ++notStarted; break;
  }
}

// Each round prints one unbroken run of finished jobs. With job 0 done, 1 running and 2 done,
// ready is 1 and only job 0 is printed; when 1 ends, ready becomes 3 and jobs 1 and 2 go out
// together. Jobs that were not started are counted but get no line.
Tally ReportInWalkOrder(const std::vector<Job>& jobs, Scheduler& scheduler, const ConvertOptions& options,
                        std::FILE* out) {
  uint64_t totalBytes = 0;
  for (const Job& job : jobs) totalBytes += job.bytes;
  ProgressBar progress(!options.quiet && !options.dryRun && StderrIsTerminal(), jobs.size(), totalBytes);
  // When both streams go to one terminal, the bar must leave its line before text is printed there
  // and be redrawn after it.
  const bool sharesTerminal = progress.Enabled() && StdoutIsTerminal();
  // The tick also bounds how long a second Ctrl+C can go unnoticed while waiting, so it is needed
  // without a bar too, at one second.
  const std::chrono::milliseconds tick(progress.Enabled() ? 100 : 1000);
  Tally tally;
  for (size_t next = 0; next < jobs.size();) {
    size_t finished = 0;
    // The bar is redrawn at most a few times a second while the next line is awaited.
    const size_t ready = scheduler.AwaitFinished(
        next, tick,
        [&](size_t count) {
          if (Abandoned()) GiveUp(jobs, progress, out);
          progress.Show(count, scheduler.FinishedBytes());
        },
        finished);
    if (sharesTerminal) progress.Hide();
    std::string text;
    for (; next < ready; ++next) {
      tally.Count(jobs[next]);
      if (jobs[next].outcome != Outcome::NotStarted) text += Line(jobs[next], options);
    }
    std::fputs(text.c_str(), out);
    std::fflush(out);
    progress.Show(finished, scheduler.FinishedBytes(), sharesTerminal);
  }
  // All jobs are finished by now, but the threads may still be on their way out.
  scheduler.Join();
  progress.Hide();
  return tally;
}

// Whole seconds are cut, not rounded, from a minute on: 125.7 gives "2 min 05 s". Below that the
// printed digits round, so 9.999 gives "10.00 s".
std::string Duration(double seconds) {
  char text[32];
  if (seconds < 10)
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  else if (seconds < 60)
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  else
    std::snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(seconds / 60), static_cast<int>(seconds) % 60);
  return text;
}

// The first form that fits wins: JSON, then dry run, then interrupted, then complete. An
// interrupted dry run therefore reads as a dry run, and its jobs not started show up only in the
// JSON object.
std::string Summary(const Tally& t, const ConvertOptions& options, double seconds) {
  std::string summary;
  if (options.json) {
    nlohmann::ordered_json s = {{"converted", t.converted},   {"errors", t.errors},
                                {"up_to_date", t.upToDate},   {"not_started", t.notStarted},
                                {"matted", t.matted}};
    if (options.dryRun) s["would_convert"] = t.wouldConvert;
    s["elapsed_ms"] = static_cast<int64_t>(seconds * 1000 + 0.5);
    summary = CompactJson({{"summary", s}}) + "\n";
  } else if (options.dryRun) {
    summary = "Dry run: " + std::to_string(t.wouldConvert) + " to convert";
    if (options.changed) summary += ", " + std::to_string(t.upToDate) + " up to date";
    if (t.errors) summary += ", " + std::to_string(t.errors) + " errors";
    summary += "\n";
  } else if (t.notStarted) {
    summary = "Interrupted: " + std::to_string(t.converted) + " converted, " + std::to_string(t.errors) +
              " errors, " + std::to_string(t.notStarted) + " not started in " + Duration(seconds) + "\n";
  } else {
    // Said once, where the default leaves a known fault in.
    if (!options.quiet) summary = MatteHint(t.matted);
    summary += "Processing Complete: " + std::to_string(t.converted) + " converted, " + std::to_string(t.errors) +
              " errors";
    if (options.changed) summary += ", " + std::to_string(t.upToDate) + " up to date";
    summary += " in " + Duration(seconds) + "\n";
  }
  return summary;
}

}  // namespace pelmor::cli
