// pelmor: converts Photoshop documents into Dungeon Siege Raw textures from a build
// script, and looks inside the textures it made.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/CommandWords.h"
#include "commands/Compare.h"
#include "commands/Convert.h"
#include "commands/Export.h"
#include "commands/HelpFormat.h"
#include "commands/Inspect.h"
#include "commands/Preview.h"
#include "commands/Watch.h"
#include "pelmor_version.h"
#include "platform/FileSystem.h"

namespace {

// Shown below the help. The exit codes listed here are a promise to scripts: main itself returns 0
// or 2, and any other code comes from a command's Run.
constexpr const char* kExamples = R"(Examples:
  pelmor textures/                       convert the PSDs in textures/
  pelmor convert -r mod/art              the same, sub-folders included
  pelmor convert -r --changed mod/art    only documents newer than their texture
  pelmor convert -r --include all art/   every PSD, PSB, PNG, TGA, BMP and JPEG file
  pelmor convert -r --json mod/art       one JSON object per file, for tools
  pelmor convert -r --dry-run mod/art    list what would be converted
  pelmor watch -r -o ../mod/art art/     convert each document as it is saved
  pelmor inspect mod/art/wall.raw        header, levels and size of a texture
  pelmor inspect art/wall.psd            what convert would make of a document
  pelmor convert --quality mod/art       clean cut-out edges, kaiser mips in linear light
  pelmor preview wall.raw -o wall.png    every level side by side in a PNG
  pelmor export wall.raw -o wall.psd     level 0 as a document to retouch
  pelmor compare a.raw b.raw             what differs, level by level

Exit codes: 0 everything converted (or up to date), 1 a file failed or a texture is
damaged, 2 the command line is wrong, 130 stopped by Ctrl+C, 143 by SIGTERM (129 by SIGHUP).)";

// Must name every subcommand built in main. A word missing here would be refused as unknown or, if
// such a path exists, be handed to convert. The message in main spells the list out again.
const std::vector<std::string> kCommandWords = {"convert", "watch", "inspect", "preview", "export", "compare"};

// Tells whether the first word belongs to the app itself, so that no "convert" is put before it. A
// command's name wins over a folder of that name: a folder called watch needs "pelmor convert
// watch".
bool IsTopLevelWord(const char* word) {
  for (const std::string& w : kCommandWords)
    if (w == word) return true;
  // Other options belong to convert: "pelmor --json art" is read as "pelmor convert --json art".
  return std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0 || std::strcmp(word, "--version") == 0;
}

// A first word that is no command, no option and no existing path is a mistyped command:
// converting the rest of the line would surprise.
bool IsUnknownCommand(const char* word) {
  // With no path called convrt, "convrt" is refused; an existing "textures/" passes as a path.
  return word[0] != '-' && !IsTopLevelWord(word) && pelmor::cli::KindOf(word) == pelmor::cli::PathKind::Missing;
}

}  // namespace

// Completes the command line, lets CLI11 parse it and runs the one command it chose. Run's result
// becomes the exit code.
int main(int argc, char** argv) {
  using namespace pelmor::cli;

  // "pelmor PATH..." means "pelmor convert PATH...".
  std::vector<char*> args(argv, argv + argc);
  // An array, because args holds char* and a string literal does not convert to that.
  static char convertWord[] = "convert";
  // Looked at before "convert" is inserted, as afterwards the word would be just another path.
  if (argc > 1 && IsUnknownCommand(argv[1])) {
    const std::string nearest = NearestCommand(argv[1], kCommandWords);
    std::fprintf(stderr, "pelmor: unknown command '%s'", argv[1]);
    if (!nearest.empty()) std::fprintf(stderr, "; did you mean '%s'?", nearest.c_str());
    std::fprintf(stderr, "\n(the commands are convert, watch, inspect, preview, export and compare; a path must exist)\n");
    return 2;
  }
  // "pelmor -r art" becomes pelmor, convert, -r, art. argc keeps the old count, so from here on
  // args.size() is the length to parse.
  if (argc > 1 && !IsTopLevelWord(argv[1])) args.insert(args.begin() + 1, convertWord);

  CLI::App app{"Converts Photoshop documents (PSD) into Dungeon Siege Raw textures with their full mipmap "
               "chain, and writes a .gas texture descriptor beside each texture that has none.",
               "pelmor"};
  app.set_version_flag("--version", "pelmor " PELMOR_VERSION_STRING);
  // Exactly one command must be given.
  app.require_subcommand(1);
  app.footer(kExamples);
  app.formatter(std::make_shared<PlainHelp>());
  // Each command adds itself to app and is filled by the parse, so all of them must exist before
  // it and stay until Run.
  ConvertCommand convert(app);
  InspectCommand inspect(app);
  PreviewCommand preview(app);
  ExportCommand exportCommand(app);
  CompareCommand compare(app);
  WatchCommand watch(app);
  Command* const commands[] = {&convert, &inspect, &preview, &exportCommand, &compare, &watch};

  // Waits until the commands are registered, so that the help lists them. It goes to stderr with
  // code 2, since a bare "pelmor" asks for nothing.
  if (argc == 1) {
    std::fputs(app.help().c_str(), stderr);
    return 2;
  }
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::ParseError& e) {
    // CLI11 also throws for --help and --version, with code 0; exit prints the text or the error.
    // Its other codes, such as 105 for a refused value, all become 2. In the JSON below, bytes
    // that are not UTF-8 are replaced, as dump would otherwise throw.
    const int code = app.exit(e);
    // A tool that asked for --json reads an object on a usage error too.
    if (code != 0 && std::find(args.begin() + 1, args.end(), std::string("--json")) != args.end())
      std::printf("%s\n", nlohmann::json{{"error", e.what()}, {"usage", true}}.dump(-1, ' ', false,
                                                                                     nlohmann::json::error_handler_t::replace).c_str());
    return code == 0 ? 0 : 2;
  }
  for (Command* command : commands)
    if (command->Chosen()) return command->Run(stdout, stderr);
  // Reached only if no command reports itself chosen; treated as a usage error.
  return 2;
}
