#include "commands/Convert.h"

#include <CLI/CLI.hpp>

#include <chrono>

#include "batch/ChangeState.h"
#include "batch/Jobs.h"
#include "batch/Leftovers.h"
#include "batch/Report.h"
#include "batch/Scheduler.h"
#include "batch/Walk.h"
#include "commands/ProjectSettings.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"

namespace pelmor::cli {
namespace {

int RunConvert(ConvertOptions options, std::FILE* out, std::FILE* err) {
  // Stopped by Ctrl+C, the files under way are finished (a texture is never left half
  // made) and the others are not begun.
  CatchInterrupt();
  const auto start = std::chrono::steady_clock::now();
  std::vector<Job> jobs;
  for (WalkEntry& e : CollectDocuments(options.paths, options.recursive, options.include, options.exclude, options.output))
    jobs.push_back({std::move(e), {}, 0, {}});
  for (Job& job : jobs)
    if (!job.entry.folderError) FileSize(job.entry.path, job.bytes);
  if (!options.dryRun) {
    if (const size_t removed = RemoveLeftovers(TextureFolders(jobs)))
      std::fprintf(err, "pelmor: removed %zu temporary file%s left by a run that was killed\n", removed,
                   removed == 1 ? "" : "s");
  }
  ChangeState state(options.texture);
  if (options.changed && !options.dryRun) options.changeState = &state;
  Scheduler scheduler(jobs, options);
  const Tally tally = ReportInWalkOrder(jobs, scheduler, options, out);
  state.Save();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fputs(Summary(tally, options, seconds).c_str(), out);
  std::fflush(out);
  if (std::ferror(out)) {
    std::fputs("pelmor: the report could not be written completely\n", err);
    return 1;
  }
  if (tally.notStarted) return InterruptExitCode();
  return tally.errors == 0 ? 0 : 1;
}

}  // namespace

ConvertCommand::ConvertCommand(CLI::App& app)
    : Command(app, "convert",
              "Convert documents into textures (the default when the first word is a path). Each file converted or "
              "failed is reported on its own line in walk order (-q: the failures only; -v: every file, with its "
              "time), then \"Processing Complete: N converted, M errors in T\".",
              "Reads PSD and PSB documents (bitmap, greyscale, indexed and RGB at 1, 8, 16 and 32 bits per channel, any\n"
              "compression), PNG, TGA, BMP and JPEG. CMYK, Lab, multichannel and duotone documents are refused: colour\n"
              "management is not this tool's job, so convert them to RGB first.\n"
              "Exit codes: 0 every file converted or was up to date, 1 any file failed, 2 usage error, 130 stopped by\n"
              "Ctrl+C, 143 by SIGTERM, 129 by SIGHUP (the files under way are finished, no other is begun; a second\n"
              "one gives those up too, leaving no temporary file). Temporary files (~pelmor-*.tmp) that a killed run\n"
              "left beside its textures are removed by the next run there.\n"
              "A progress bar (files done / total, rate, time left) is drawn on standard error when it is a terminal.") {
  options_.jobs = DefaultJobs();
  CLI::App& command = Subcommand();
  ConvertOptions& o = options_;
  command
      .add_option("paths", o.paths,
                  "Pictures (taken as given, whatever their name; the kind is read from the content) and folders "
                  "(every file whose name ends in \".psd\", ignoring case, or those --include names, sorted by name "
                  "ignoring case). A file named twice is converted once")
      ->type_name("PATH")
      ->required();
  command
      .add_option("--include", include_,
                  "The kinds a folder gives, a comma list of psd, psb, png, tga, bmp, jpg, or all (default: psd). "
                  "Each is a name ending in .psd, .psb, .png, .tga, .bmp, .jpg or .jpeg, ignoring case. Two files "
                  "of one folder and one stem but different kinds (wall.psd, wall.png) would make one texture: both "
                  "are reported and skipped")
      ->check([](const std::string& value) {
        IncludeKinds kinds;
        std::string bad;
        return ParseIncludeKinds(value, kinds, bad) ? std::string() : "unknown kind \"" + bad + "\"";
      })
      ->type_name("KINDS");
  command.add_option("--exclude", o.exclude,
                     "Leave out of a folder the files and sub-folders whose path below it matches GLOB (repeatable): "
                     "* and ? within a name, ** across folders; a GLOB without / is matched against the name alone")
      ->type_name("GLOB")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command
      .add_option("-o,--output", o.output,
                  "Write the textures into DIR instead of beside the documents, each at its document's place below "
                  "the folder given (a file given itself: DIR/its name); folders are made as needed. A .gas goes "
                  "beside a texture where none is; --changed compares with the texture in DIR")
      ->type_name("DIR");
  command.add_flag("--strict", o.strict,
                   "Convert only what the library and the window convert (8-bit RGB and RGBA PSD), refusing "
                   "everything else as they do");
  command.add_flag("-r,--recursive", o.recursive, "Walk the sub-folders of each folder too, depth first");
  command
      .add_option("-j,--jobs", o.jobs,
                  "Convert N files at once (1 to " + std::to_string(kMaxJobs) +
                      "; default: the number of cores). The output is the same for every N")
      ->type_name("N")
      ->check(CLI::Range(1u, kMaxJobs));
  command
      .add_option("--memory", o.memoryMiB,
                  "Let the conversions running at once hold at most MiB mebibytes together (1 or more; default: the memory "
                  "available, on a 32-bit system the address space left, less a margin). Jobs wait for room; a "
                  "document larger than that is converted alone")
      ->type_name("MiB")
      ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 40));
  command.add_flag("-q,--quiet", o.quiet, "Print only the files that failed and the summary; draw no progress bar");
  command.add_flag("-v,--verbose", o.verbose,
                   "Print every file, up to date ones included, with the time its conversion took");
  command.add_flag("--json", o.json,
                   "Print one JSON object per file (path, status, result, message) and a summary object");
  command.add_flag("-n,--dry-run", o.dryRun, "List the files that would be converted; write nothing");
  command.add_flag("--changed", o.changed,
                   "Convert only the documents whose .raw is missing, older than the document, or made with other "
                   "texture options or by another version; the others are counted as up to date. What each texture "
                   "was made with is kept in .pelmor-state.json beside the textures (written by --changed runs; a "
                   "texture without a record counts as made with the default options)");
  command.add_flag("--no-config", noConfig_,
                   "Ignore pelmor.toml: the nearest one in the folder of the first path or a folder above it gives "
                   "the tree's default options (quality = true, output = \"../mod/art\", exclude = [...], jobs = 8, "
                   "...); options on the command line win, and -v names the file used");
  AddTextureOptions(command, texture_);
}

int ConvertCommand::Run(std::FILE* out, std::FILE* err) {
  options_.paths = ExpandWildcards(options_.paths);
  if (!noConfig_) {
    if (const std::string file = FindProjectSettings(options_.paths.front()); !file.empty()) {
      if (const std::string wrong = ApplyProjectSettings(file, Subcommand(), options_, texture_, include_);
          !wrong.empty()) {
        std::fprintf(err, "pelmor: %s\n", wrong.c_str());
        return 2;
      }
      if (options_.verbose) std::fprintf(err, "pelmor: settings from %s\n", file.c_str());
    }
  }
  options_.texture = ResolveTextureOptions(texture_);
  std::string unknown;
  if (!include_.empty()) ParseIncludeKinds(include_, options_.include, unknown);
  return RunConvert(options_, out, err);
}

}  // namespace pelmor::cli
