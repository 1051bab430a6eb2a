/*
 * Offers the watch command and hands its parsed line to RunWatch, which does the watching. The
 * constructor binds the options to members, parsing fills them, and Run reads them, so the object
 * must live from before the parse until Run returns. The conversion options are the ones
 * AddConvertOptions gives, kept in the same ConvertLine.
 */
#include "commands/Watch.h"

#include <CLI/CLI.hpp>

#include "batch/Watch.h"

namespace pelmor::cli {

WatchCommand::WatchCommand(CLI::App& app)
    : Command(app, "watch",
              "Convert each document of the folders as soon as it is saved and complete, with convert's options "
              "(-o included), one line a conversion with its time, until Ctrl+C",
              "A document still being written is converted once its size and time have not changed for --settle\n"
              "milliseconds; an editor's save through a temporary file and a rename is one save. Changes are noticed\n"
              "through the system's notifications (inotify, ReadDirectoryChangesW), else (--poll, network\n"
              "drives) by looking every half second. Documents already there when the watch begins are left as they\n"
              "are: run convert (--changed) for them.\n"
              "Exit codes: 0 ended by Ctrl+C (a second one gives up the conversion under way: 130), 2 usage error\n"
              "(also a path that is not a folder).") {
  // The folders go into options.paths, the list RunWatch gets as part of the options.
  CLI::App& command = Subcommand();
  command.add_option("folders", line_.options.paths, "The folders to watch")->type_name("FOLDER")->required();
  // Both ends of the range are accepted; without the option settle_ keeps its initial 300.
  command
      .add_option("--settle", settle_,
                  "Convert a changed document once it has stayed the same for MS milliseconds (10 to 60000; "
                  "default 300)")
      ->type_name("MS")
      ->check(CLI::Range(10, 60000));
  command.add_flag("--poll", poll_, "Look at the folders every half second instead of asking the system to tell");
  AddConvertOptions(command, line_);
}

int WatchCommand::Run(std::FILE* out, std::FILE* err) {
  // A result other than 0 is the exit code of a line that cannot be used; the watch then never
  // starts.
  if (const int wrong = PrepareConvertLine(line_, Subcommand(), err)) return wrong;
  return RunWatch(line_.options, settle_, poll_, out, err);
}

}  // namespace pelmor::cli
