#include "batch/Watch.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include "batch/Jobs.h"
#include "batch/Leftovers.h"
#include "batch/MemoryBudget.h"
#include "batch/Report.h"
#include "batch/Walk.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/FolderChanges.h"

namespace pelmor::cli {
namespace {

using Clock = std::chrono::steady_clock;

struct Fingerprint {
  uint64_t size = 0;
  int64_t time = 0;
  bool operator==(const Fingerprint&) const = default;
};

struct Pending {
  WalkEntry entry;
  Fingerprint seen;
  Clock::time_point since;  // when seen was first seen
};

Fingerprint Examine(const std::string& path) {
  Fingerprint f;
  FileSize(path, f.size);
  ModificationTime(path, f.time);
  return f;
}

class Watcher {
 public:
  Watcher(const ConvertOptions& options, std::chrono::milliseconds settle, std::FILE* out, std::FILE* err)
      : options_(options), settle_(settle), out_(out), err_(err), budget_(MemoryBudget::kUnlimited) {
    std::vector<Job> present;
    for (const WalkEntry& e : Scan()) {
      known_[e.path] = Examine(e.path);
      present.push_back(Job{e, {}, 0, {}});
    }
    Sweep(present);
  }

  // Looks at the folders again: what changed waits to settle, what settled is converted.
  void Look() {
    const Clock::time_point now = Clock::now();
    std::vector<WalkEntry> documents = Scan();
    Forget(documents);
    for (WalkEntry& e : documents) {
      const Fingerprint f = Examine(e.path);
      const auto k = known_.find(e.path);
      if (k != known_.end() && k->second == f) {
        pending_.erase(e.path);
        continue;
      }
      auto [p, added] = pending_.try_emplace(e.path, Pending{e, f, now});
      if (!added && !(p->second.seen == f)) p->second = Pending{std::move(e), f, now};
    }
    for (auto p = pending_.begin(); p != pending_.end() && !Interrupted();) {
      if (now - p->second.since < settle_) {
        ++p;
        continue;
      }
      known_[p->first] = p->second.seen;
      Convert(p->second.entry);
      p = pending_.erase(p);
    }
  }

  bool Waiting() const { return !pending_.empty(); }
  const Tally& Counts() const { return tally_; }

 private:
  std::vector<WalkEntry> Scan() const {
    std::vector<WalkEntry> documents;
    for (WalkEntry& e :
         CollectDocuments(options_.paths, options_.recursive, options_.include, options_.exclude, options_.output))
      if (!e.folderError && KindOf(e.path) == PathKind::File) documents.push_back(std::move(e));
    return documents;
  }

  // A document gone before it settled (renamed, or an editor's temporary copy) is not
  // converted. What is known stays: a folder that could not be listed for a moment (a
  // network drive) must not make its documents new.
  void Forget(const std::vector<WalkEntry>& documents) {
    std::set<std::string> present;
    for (const WalkEntry& e : documents) present.insert(e.path);
    std::erase_if(pending_, [&](const auto& p) { return !present.count(p.first); });
  }

  // The temporary files of a run that was killed, in each folder the watch writes to:
  // those of the documents there at the start, and of every other at its first texture.
  void Sweep(const std::vector<Job>& jobs) {
    std::vector<std::string> fresh;
    for (std::string& folder : TextureFolders(jobs))
      if (swept_.insert(NameKey(folder)).second) fresh.push_back(std::move(folder));
    if (const size_t removed = RemoveLeftovers(fresh))
      std::fprintf(err_, "pelmor: removed %zu temporary file%s left by a run that was killed\n", removed,
                   removed == 1 ? "" : "s");
  }

  void Convert(const WalkEntry& entry) {
    Job job{entry, {}, 0, {}};
    job.entry.alsoMadeFrom.clear();  // one document saved: it is the texture's now
    Sweep({job});
    ConvertOptions once = options_;
    once.changed = false;
    RunAbandonable(job, once);
    if (job.outcome == Outcome::NotStarted) return;
    tally_.Count(job);
    std::fprintf(out_, "%s: %s (%s)\n", job.entry.path.c_str(), job.message.c_str(), Duration(job.seconds).c_str());
    std::fflush(out_);
  }

  // The conversion runs beside this thread, so that a second Ctrl+C gives it up at once,
  // its temporary files with it, as convert gives up the files under way.
  void RunAbandonable(Job& job, const ConvertOptions& once) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      RunJob(job, once, budget_);
      done.store(true);
    });
    while (!done.load()) {
      if (Abandoned()) {
        RemoveOwnTemporaryFiles(TextureFolders({job}));
        std::fflush(out_);
        std::_Exit(InterruptExitCode());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    worker.join();
  }

  const ConvertOptions& options_;
  const std::chrono::milliseconds settle_;
  std::FILE* out_;
  std::FILE* err_;
  MemoryBudget budget_;
  std::map<std::string, Fingerprint> known_;
  std::map<std::string, Pending> pending_;
  std::set<std::string> swept_;
  Tally tally_;
};

}  // namespace

int RunWatch(const ConvertOptions& options, int settleMilliseconds, bool poll, std::FILE* out, std::FILE* err) {
  for (const std::string& path : options.paths)
    if (KindOf(path) != PathKind::Folder) {
      std::fprintf(err, "pelmor watch: %s is not a folder\n", path.c_str());
      return 2;
    }
  CatchInterrupt();
  FolderChanges changes;
  const bool notified = !poll && changes.Watch(options.paths, options.recursive);
  Watcher watcher(options, std::chrono::milliseconds(settleMilliseconds), out, err);
  std::fprintf(out, "Watching %zu folder%s%s (Ctrl+C to stop)\n", options.paths.size(),
               options.paths.size() == 1 ? "" : "s", notified ? "" : ", looking every half second");
  std::fflush(out);
  const int settleTick = std::max(10, settleMilliseconds / 4);
  while (!Interrupted()) {
    const int wait = watcher.Waiting() ? settleTick : notified ? 1000 : 500;
    // A folder made since is watched too.
    if (changes.Wait(wait) && notified) changes.Watch(options.paths, options.recursive);
    watcher.Look();
  }
  const Tally& t = watcher.Counts();
  std::fprintf(out, "Stopped watching: %zu converted, %zu errors\n", t.converted, t.errors);
  return 0;
}

}  // namespace pelmor::cli
