/*
 * Turns the parsed command line into a list of jobs, runs them and reports them in walk order. Run
 * first has the options settled; RunConvert then walks the paths, measures the files, removes
 * leftovers and gives the same job list to the Scheduler and the report. The tally that comes back
 * makes the summary and, unless the report itself failed, the exit code.
 */
#include "commands/Convert.h"

#include <CLI/CLI.hpp>

#include <chrono>

#include "batch/ChangeState.h"
#include "batch/Jobs.h"
#include "batch/Leftovers.h"
#include "batch/Report.h"
#include "batch/Scheduler.h"
#include "batch/Walk.h"
#include "commands/ConvertLine.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"

namespace pelmor::cli {
namespace {

int RunConvert(ConvertOptions options, std::FILE* out, std::FILE* err) {
  // Stopped by Ctrl+C, the files under way are finished (a texture is never left half
  // made) and the others are not begun.
  CatchInterrupt();
  // A steady clock, so that setting the system time during a long run does not falsify the
  // duration.
  const auto start = std::chrono::steady_clock::now();
  std::vector<Job> jobs;
  for (WalkEntry& e : CollectDocuments(options.paths, options.recursive, options.include, options.exclude, options.output))
    jobs.push_back({std::move(e), {}, 0, {}});
  // Sizes are taken before the Scheduler is given the jobs; an entry with a folderError is left
  // unmeasured.
  for (Job& job : jobs)
    if (!job.entry.folderError) FileSize(job.entry.path, job.bytes);
  // Removing files is a change on disk, so a dry run skips it. It comes before the Scheduler is
  // made, when this run has no temporary files of its own yet.
  if (!options.dryRun) {
    if (const size_t removed = RemoveLeftovers(TextureFolders(jobs)))
      std::fprintf(err, "pelmor: removed %zu temporary file%s left by a run that was killed\n", removed,
                   removed == 1 ? "" : "s");
  }
  ChangeState state(options.texture);
  // options is this function's own copy, so the command's options never hold the address of the
  // local state. state is declared before the Scheduler and therefore outlives it.
  if (options.changed && !options.dryRun) options.changeState = &state;
  Scheduler scheduler(jobs, options);
  const Tally tally = ReportInWalkOrder(jobs, scheduler, options, out);
  state.Save();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fputs(Summary(tally, options, seconds).c_str(), out);
  // Buffered text may fail only when it is flushed, on a full disk for example, so the flush must
  // come before ferror is asked.
  std::fflush(out);
  if (std::ferror(out)) {
    std::fputs("pelmor: the report could not be written completely\n", err);
    return 1;
  }
  // An interrupt decides the exit code only when it left documents unbegun; otherwise the errors
  // alone do.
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
  CLI::App& command = Subcommand();
  command
      .add_option("paths", line_.options.paths,
                  "Pictures (taken as given, whatever their name; the kind is read from the content) and folders "
                  "(every file whose name ends in \".psd\", ignoring case, or those --include names, sorted by name "
                  "ignoring case). A file named twice is converted once")
      ->type_name("PATH")
      ->required();
  AddConvertOptions(command, line_);
}

int ConvertCommand::Run(std::FILE* out, std::FILE* err) {
  // Anything but 0 is a usage error already told on err, so no path is walked.
  if (const int wrong = PrepareConvertLine(line_, Subcommand(), err)) return wrong;
  return RunConvert(line_.options, out, err);
}

}  // namespace pelmor::cli
