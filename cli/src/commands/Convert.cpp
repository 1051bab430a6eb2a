#include "commands/Convert.h"

#include <CLI/CLI.hpp>
#include <pelmor/pelmor.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "BatchBuffers.h"
#include "batch/MemoryBudget.h"
#include "batch/Messages.h"
#include "batch/Names.h"
#include "batch/Progress.h"
#include "batch/Walk.h"
#include "commands/TextureOptions.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"

namespace pelmor::cli {
namespace {

enum class Outcome { Converted, Failed, UpToDate, WouldConvert, NotStarted };

struct Job {
  WalkEntry entry;
  Outcome outcome = Outcome::Failed;
  int32_t result = 0;
  std::string message;
};

bool IsUpToDate(const std::string& document) {
  int64_t source = 0;
  int64_t texture = 0;
  return KindOf(TexturePath(document)) == PathKind::File && ModificationTime(document, source) &&
         ModificationTime(TexturePath(document), texture) && texture >= source;
}

void Run(Job& job, const ConvertOptions& options, MemoryBudget& budget) {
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
}

// Documents that make the same texture must be converted one after the other, in walk
// order, or the last writer would depend on timing. Each chain is such a group.
std::vector<std::vector<size_t>> Chains(const std::vector<Job>& jobs) {
  std::map<std::string, size_t> chainOf;
  std::vector<std::vector<size_t>> chains;
  for (size_t i = 0; i < jobs.size(); ++i) {
    std::string key = TextureKey(jobs[i].entry.path);
    if (jobs[i].entry.folderError) key.assign(1, '\n').append(std::to_string(i));  // a chain of its own
    const auto [it, added] = chainOf.emplace(key, chains.size());
    if (added) chains.emplace_back();
    chains[it->second].push_back(i);
  }
  return chains;
}

// Hands out the chains so that the jobs under way lie in different folders where the
// tree allows: every file made in one folder waits for that folder's lock, so jobs in
// one folder hinder each other. At most `open` folders are taken from at once, in walk
// order, so the lines of the first folders are never held back for long.
class Dispatcher {
 public:
  Dispatcher(const std::vector<Job>& jobs, const std::vector<std::vector<size_t>>& chains, size_t open)
      : open_(std::max<size_t>(open, 1)) {
    std::map<std::string, size_t> folderIndex;
    for (size_t c = 0; c < chains.size(); ++c) {
      const auto [it, added] = folderIndex.emplace(FolderOf(jobs[chains[c].front()].entry.path), folders_.size());
      if (added) folders_.emplace_back();
      folders_[it->second].push_back(c);
    }
    next_.assign(folders_.size(), 0);
  }

  // The next chain to convert, or false when none is left.
  bool Take(size_t& chain) {
    std::lock_guard lock(mutex_);
    while (active_.size() < open_ && opened_ < folders_.size()) active_.push_back(opened_++);
    if (active_.empty()) return false;
    const size_t f = active_.front();
    active_.erase(active_.begin());
    chain = folders_[f][next_[f]++];
    if (next_[f] < folders_[f].size()) active_.push_back(f);
    return true;
  }

 private:
  size_t open_;
  std::vector<std::vector<size_t>> folders_;  // chains of each folder, in walk order
  std::vector<size_t> next_;
  std::vector<size_t> active_;
  size_t opened_ = 0;
  std::mutex mutex_;
};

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

std::string Line(const Job& job, const ConvertOptions& options) {
  if (options.json) {
    nlohmann::ordered_json o = {{"path", job.entry.path}, {"status", StatusWord(job.outcome)}};
    if (job.outcome == Outcome::Converted ||
        (job.outcome == Outcome::Failed && !job.entry.folderError && job.entry.alsoMadeFrom.empty()))
      o["result"] = job.result;
    o["message"] = job.message;
    o["options"] = TextureOptionsJson(options.texture);
    return CompactJson(o) + "\n";
  }
  if (options.dryRun && job.outcome == Outcome::WouldConvert) return job.entry.path + "\n";
  return job.entry.path + ": " + job.message + "\n";
}

// The exit code after Ctrl+C, as shells report a command ended by it.
constexpr int kInterruptedExit = 130;

int RunConvert(const ConvertOptions& options, std::FILE* out, std::FILE* err) {
  // Stopped by Ctrl+C, the files under way are finished (a texture is never left half
  // made) and the others are not begun.
  CatchInterrupt();
  std::vector<Job> jobs;
  for (WalkEntry& e : CollectDocuments(options.paths, options.recursive, options.include)) jobs.push_back({std::move(e), {}, 0, {}});

  const std::vector<std::vector<size_t>> chains = Chains(jobs);
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<char> done(jobs.size(), 0);
  size_t doneCount = 0;
  size_t awaitedJob = 0;  // the job whose line is printed next
  const size_t threadCount = std::min<size_t>(std::clamp(options.jobs, 1u, kMaxJobs), chains.size());
  Dispatcher dispatcher(jobs, chains, threadCount);
  // One job at a time holds what it needs; several share what the system has left.
  MemoryBudget budget(threadCount > 1 && !options.dryRun ? ConversionBudget(options.memoryMiB)
                                                         : MemoryBudget::kUnlimited);
  const BatchBuffers keepBuffers;

  auto worker = [&] {
    for (size_t c; dispatcher.Take(c);) {
      for (size_t i : chains[c]) {
        Run(jobs[i], options, budget);
        bool awaited;
        {
          std::lock_guard lock(mutex);
          done[i] = 1;
          ++doneCount;
          awaited = i == awaitedJob;
        }
        if (awaited) finished.notify_one();
      }
    }
  };
  std::vector<std::thread> threads;
  for (size_t t = 0; t < threadCount; ++t) threads.emplace_back(worker);

  // Lines are printed in walk order as soon as every earlier document is finished.
  ProgressBar progress(!options.quiet && !options.dryRun && StderrIsTerminal(), jobs.size());
  const bool sharesTerminal = progress.Enabled() && StdoutIsTerminal();
  size_t converted = 0, errors = 0, upToDate = 0, wouldConvert = 0, notStarted = 0;
  for (size_t next = 0; next < jobs.size();) {
    size_t ready = next;
    size_t count = 0;
    {
      std::unique_lock lock(mutex);
      awaitedJob = next;
      while (!done[next]) {
        finished.wait_for(lock, std::chrono::milliseconds(progress.Enabled() ? 100 : 1000));
        count = doneCount;
        lock.unlock();
        progress.Show(count);  // at most a few times a second
        lock.lock();
      }
      while (ready < jobs.size() && done[ready]) ++ready;
      count = doneCount;
    }
    if (sharesTerminal) progress.Hide();
    std::string text;
    for (; next < ready; ++next) {
      const Job& job = jobs[next];
      switch (job.outcome) {
        case Outcome::Converted: ++converted; break;
        case Outcome::Failed: ++errors; break;
        case Outcome::UpToDate: ++upToDate; break;
        case Outcome::WouldConvert: ++wouldConvert; break;
        case Outcome::NotStarted: ++notStarted; continue;
      }
      text += Line(job, options);
    }
    std::fputs(text.c_str(), out);
    std::fflush(out);
    progress.Show(count, sharesTerminal);
  }
  for (std::thread& t : threads) t.join();
  progress.Hide();

  std::string summary;
  if (options.json) {
    nlohmann::ordered_json s = {{"converted", converted}, {"errors", errors}};
    if (options.changed) s["up_to_date"] = upToDate;
    if (options.dryRun) s["would_convert"] = wouldConvert;
    if (notStarted) s["not_started"] = notStarted;
    summary = CompactJson({{"summary", s}}) + "\n";
  } else if (options.dryRun) {
    summary = "Dry run: " + std::to_string(wouldConvert) + " to convert";
    if (options.changed) summary += ", " + std::to_string(upToDate) + " up to date";
    if (errors) summary += ", " + std::to_string(errors) + " errors";
    summary += "\n";
  } else if (notStarted) {
    summary = "Interrupted: " + std::to_string(converted) + " converted, " + std::to_string(errors) + " errors, " +
              std::to_string(notStarted) + " not started\n";
  } else {
    summary = "Processing Complete: " + std::to_string(converted) + " converted, " + std::to_string(errors) + " errors";
    if (options.changed) summary += ", " + std::to_string(upToDate) + " up to date";
    summary += "\n";
  }
  std::fputs(summary.c_str(), out);
  std::fflush(out);
  if (std::ferror(out)) {
    std::fputs("pelmor: the report could not be written completely\n", err);
    return 1;
  }
  if (notStarted) return kInterruptedExit;
  return errors == 0 ? 0 : 1;
}

}  // namespace

unsigned DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, kMaxJobs);
}

ConvertCommand::ConvertCommand(CLI::App& app)
    : Command(app, "convert",
              "Convert documents into textures (the default when the first word is a path). Each file is reported on "
              "its own line in walk order, then \"Processing Complete: N converted, M errors\".",
              "Reads PSD and PSB documents (bitmap, greyscale, indexed and RGB at 1, 8, 16 and 32 bits per channel, any\n"
              "compression), PNG, TGA, BMP and JPEG. CMYK, Lab, multichannel and duotone documents are refused: colour\n"
              "management is not this tool's job, so convert them to RGB first.\n"
              "Exit codes: 0 every file converted or was up to date, 1 any file failed, 2 usage error, 130 stopped by\n"
              "Ctrl+C (the files under way are finished, no other is begun).\n"
              "A progress bar (files done / total, rate, time left) is drawn on standard error when it is a terminal.") {
  options_.jobs = DefaultJobs();
  CLI::App& command = Subcommand();
  ConvertOptions& o = options_;
  command
      .add_option("paths", o.paths,
                  "Pictures (taken as given, whatever their name; the kind is read from the content) and folders "
                  "(every file whose name holds \".psd\", ignoring case, or those --include names, sorted by name "
                  "ignoring case)")
      ->required();
  command
      .add_option("--include", include_,
                  "The kinds a folder gives, a comma list of psd, psb, png, tga, bmp, jpg, or all (default: psd). "
                  "psd keeps its rule; the others are names ending in .psb, .png, .tga, .bmp, .jpg or .jpeg, "
                  "ignoring case. Two files of one folder and one stem but different kinds (wall.psd, wall.png) "
                  "would make one texture: both are reported and skipped")
      ->check([](const std::string& value) {
        IncludeKinds kinds;
        std::string bad;
        return ParseIncludeKinds(value, kinds, bad) ? std::string() : "unknown kind \"" + bad + "\"";
      });
  command.add_flag("--strict", o.strict,
                   "Convert only what the library and the window convert (8-bit RGB and RGBA PSD), refusing "
                   "everything else as they do");
  command.add_flag("-r,--recursive", o.recursive, "Walk the sub-folders of each folder too, depth first");
  command
      .add_option("-j,--jobs", o.jobs,
                  "Convert N files at once (1 to " + std::to_string(kMaxJobs) +
                      "; default: the number of cores). The output is the same for every N")
      ->check(CLI::Range(1u, kMaxJobs))
      ->capture_default_str();
  command
      .add_option("--memory", o.memoryMiB,
                  "Let the conversions running at once hold at most MiB mebibytes together (default: the memory "
                  "available, on a 32-bit system the address space left, less a margin). Jobs wait for room; a "
                  "document larger than that is converted alone")
      ->type_name("MiB")
      ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 40));
  command.add_flag("-q,--quiet", o.quiet, "Draw no progress bar on standard error");
  command.add_flag("--json", o.json,
                   "Print one JSON object per file (path, status, result, message) and a summary object");
  command.add_flag("-n,--dry-run", o.dryRun, "List the files that would be converted; write nothing");
  command.add_flag("--changed", o.changed,
                   "Convert only the documents whose .raw is missing or older than the document; the others are "
                   "counted as up to date. Times only: a texture made with other options is not noticed");
  AddTextureOptions(command, texture_);
}

int ConvertCommand::Run(std::FILE* out, std::FILE* err) {
  options_.texture = ResolveTextureOptions(texture_);
  std::string unknown;
  if (!include_.empty()) ParseIncludeKinds(include_, options_.include, unknown);
  return RunConvert(options_, out, err);
}

}  // namespace pelmor::cli
