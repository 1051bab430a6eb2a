/*
 * Offers the options that fill a ConvertLine and, once the line is parsed, completes them from the
 * tree's settings file. AddConvertOptions must run before the parse and PrepareConvertLine after
 * it. The parser writes through references to the fields, so the ConvertLine has to stay alive and
 * in place until the parse is done. Kinds and texture options are kept as given at first and
 * become part of the ConvertOptions only at the end, after the settings file had its turn.
 */
#include "commands/ConvertLine.h"

#include <CLI/CLI.hpp>

#include "batch/Messages.h"
#include "batch/Scheduler.h"
#include "commands/ProjectSettings.h"
#include "platform/FileSystem.h"

namespace pelmor::cli {

void AddConvertOptions(CLI::App& command, ConvertLine& line) {
  // Set before the parse, so that a line without --jobs keeps this number.
  line.options.jobs = DefaultJobs();
  ConvertOptions& o = line.options;
  command
      .add_option("--include", line.include,
                  "The kinds a folder gives, a comma list of psd, psb, png, tga, bmp, jpg, or all (default: psd). "
                  "Each is a name ending in .psd, .psb, .png, .tga, .bmp, .jpg or .jpeg, ignoring case. Two files "
                  "of one folder and one stem but different kinds (wall.psd, wall.png) would make one texture: both "
                  "are reported and skipped")
      ->check([](const std::string& value) {
        // Only tries the word: kinds is thrown away, and PrepareConvertLine parses the final text
        // again. To CLI11 an empty string means the value is good, any other is the error shown.
        IncludeKinds kinds;
        std::string bad;
        return ParseIncludeKinds(value, kinds, bad) ? std::string() : "unknown kind \"" + bad + "\"";
      })
      ->type_name("KINDS");
  // expected(1) makes each --exclude take one GLOB, so that a path after it is not swallowed as a
  // second one. TakeAll keeps the repeats: --exclude a --exclude b gives both.
  command.add_option("--exclude", o.exclude,
                     "Leave out of a folder the files and sub-folders whose path below it matches GLOB (repeatable): "
                     "* and ? within a name, ** across folders; a GLOB without / is matched against the name alone")
      ->type_name("GLOB")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // A relative DIR is stored as typed; nothing is created or looked up while the options are
  // declared.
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
  // 0 or a number above kMaxJobs is refused at the parse, not cut to the range.
  command
      .add_option("-j,--jobs", o.jobs,
                  "Convert N files at once (1 to " + std::to_string(kMaxJobs) +
                      "; default: the number of cores). The output is the same for every N")
      ->type_name("N")
      ->check(CLI::Range(1u, kMaxJobs));
  // The upper bound of 2^40 MiB is 2^60 bytes, which still fits in 64 bits.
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
  command.add_flag("--no-config", line.noConfig,
                   "Ignore pelmor.toml: the nearest one in the folder of the first path or a folder above it gives "
                   "the tree's default options (quality = true, output = \"../mod/art\", exclude = [...], jobs = 8, "
                   "...); options on the command line win, and -v names the file used");
  AddTextureOptions(command, line.texture);
}

int PrepareConvertLine(ConvertLine& line, const CLI::App& command, std::FILE* err) {
  ConvertOptions& o = line.options;
  // Comes first, because the search for pelmor.toml starts from the first path after expansion.
  o.paths = ExpandWildcards(o.paths);
  if (!line.noConfig) {
    // front() needs at least one path; convert ensures that by making its paths required.
    if (const std::string file = FindProjectSettings(o.paths.front()); !file.empty()) {
      // Works on the fields the parser has filled, and gets command as well because options on the
      // command line win over the file's.
      if (const std::string wrong = ApplyProjectSettings(file, command, o, line.texture, line.include); !wrong.empty()) {
        std::fprintf(err, "pelmor: %s\n", wrong.c_str());
        // With --json, a reader of standard output gets an object for a settings error too.
        if (o.json) std::printf("%s\n", CompactJson({{"error", wrong}, {"usage", true}}).c_str());
        return 2;
      }
      if (o.verbose) std::fprintf(err, "pelmor: settings from %s\n", file.c_str());
    }
  }
  // Must follow the settings file, or texture options given there would be missing from the
  // result.
  o.texture = ResolveTextureOptions(line.texture);
  std::string unknown;
  // An --include from the command line has passed this same parser in its check, so unknown is not
  // read here. Without any include text, o.include keeps its default.
  if (!line.include.empty()) ParseIncludeKinds(line.include, o.include, unknown);
  return 0;
}

}  // namespace pelmor::cli
