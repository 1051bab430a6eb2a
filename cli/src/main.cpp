// pelmor: converts Photoshop documents into Dungeon Siege Raw textures from a build
// script, and looks inside the textures it made.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "commands/Compare.h"
#include "commands/Convert.h"
#include "commands/Export.h"
#include "commands/Inspect.h"
#include "commands/Preview.h"
#include "commands/TextureOptions.h"
#include "pelmor_version.h"

namespace {

constexpr const char* kExamples = R"(Examples:
  pelmor textures/                       convert the PSDs in textures/
  pelmor convert -r mod/art              the same, sub-folders included
  pelmor convert -r --changed mod/art    only documents newer than their texture
  pelmor convert -r --include all art/   every PSD, PSB, PNG, TGA, BMP and JPEG file
  pelmor convert -r --json mod/art       one JSON object per file, for tools
  pelmor convert -r --dry-run mod/art    list what would be converted
  pelmor inspect mod/art/wall.raw        header, levels and size of a texture
  pelmor inspect art/wall.psd            what convert would make of a document
  pelmor convert --quality mod/art       clean cut-out edges, kaiser mips in linear light
  pelmor preview wall.raw -o wall.png    every level side by side in a PNG
  pelmor export wall.raw -o wall.psd     level 0 as a document to retouch
  pelmor compare a.raw b.raw             what differs, level by level

Exit codes: 0 everything converted (or up to date), 1 a file failed or a texture is
damaged, 2 the command line is wrong.)";

bool IsTopLevelWord(const char* word) {
  static constexpr const char* kWords[] = {"convert", "inspect", "preview", "export", "compare", "-h", "--help", "--version"};
  for (const char* w : kWords)
    if (std::strcmp(word, w) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pelmor::cli;

  // "pelmor PATH..." means "pelmor convert PATH...".
  std::vector<char*> args(argv, argv + argc);
  static char convertWord[] = "convert";
  if (argc > 1 && !IsTopLevelWord(argv[1])) args.insert(args.begin() + 1, convertWord);

  CLI::App app{"Converts Photoshop documents (PSD) into Dungeon Siege Raw textures with their full mipmap "
               "chain, and writes a .gas texture descriptor beside each texture that has none.",
               "pelmor"};
  app.set_version_flag("--version", "pelmor " PELMOR_VERSION_STRING);
  app.require_subcommand(1);
  app.footer(kExamples);

  ConvertOptions convert;
  convert.jobs = DefaultJobs();
  CLI::App* convertCmd = app.add_subcommand(
      "convert",
      "Convert documents into textures (the default when the first word is a path). Each file is reported on "
      "its own line in walk order, then \"Processing Complete: N converted, M errors\".");
  convertCmd->add_option("paths", convert.paths,
                         "Pictures (taken as given, whatever their name; the kind is read from the content) and "
                         "folders (every file whose name holds \".psd\", ignoring case, or those --include names, "
                         "sorted by name ignoring case)")
      ->required();
  std::string include;
  convertCmd
      ->add_option("--include", include,
                   "The kinds a folder gives, a comma list of psd, psb, png, tga, bmp, jpg, or all (default: psd). "
                   "psd keeps its rule; the others are names ending in .psb, .png, .tga, .bmp, .jpg or .jpeg, "
                   "ignoring case. Two files of one folder and one stem but different kinds (wall.psd, wall.png) "
                   "would make one texture: both are reported and skipped")
      ->check([](const std::string& value) {
        IncludeKinds kinds;
        std::string bad;
        return ParseIncludeKinds(value, kinds, bad) ? std::string() : "unknown kind \"" + bad + "\"";
      });
  convertCmd->add_flag("--strict", convert.strict,
                       "Convert only what the library and the window convert (8-bit RGB and RGBA PSD), refusing "
                       "everything else as they do");
  convertCmd->add_flag("-r,--recursive", convert.recursive, "Walk the sub-folders of each folder too, depth first");
  convertCmd
      ->add_option("-j,--jobs", convert.jobs,
                   "Convert N files at once (1 to " + std::to_string(kMaxJobs) +
                       "; default: the number of cores). The output is the same for every N")
      ->check(CLI::Range(1u, kMaxJobs))
      ->capture_default_str();
  convertCmd
      ->add_option("--memory", convert.memoryMiB,
                   "Let the conversions running at once hold at most MiB mebibytes together (default: the memory "
                   "available, on a 32-bit system the address space left, less a margin). Jobs wait for room; a "
                   "document larger than that is converted alone")
      ->type_name("MiB")
      ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 40));
  convertCmd->add_flag("-q,--quiet", convert.quiet, "Draw no progress bar on standard error");
  convertCmd->add_flag("--json", convert.json,
                       "Print one JSON object per file (path, status, result, message) and a summary object");
  convertCmd->add_flag("-n,--dry-run", convert.dryRun, "List the files that would be converted; write nothing");
  convertCmd->add_flag("--changed", convert.changed,
                       "Convert only the documents whose .raw is missing or older than the document; the others "
                       "are counted as up to date. Times only: a texture made with other options is not noticed");
  TextureOptionValues textureValues;
  AddTextureOptions(*convertCmd, textureValues);
  convertCmd->footer(
      "Reads PSD and PSB documents (bitmap, greyscale, indexed and RGB at 1, 8, 16 and 32 bits per channel, any\n"
      "compression), PNG, TGA, BMP and JPEG. CMYK, Lab, multichannel and duotone documents are refused: colour\n"
      "management is not this tool's job, so convert them to RGB first.\n"
      "Exit codes: 0 every file converted or was up to date, 1 any file failed, 2 usage error, 130 stopped by\n"
      "Ctrl+C (the files under way are finished, no other is begun).\n"
      "A progress bar (files done / total, rate, time left) is drawn on standard error when it is a terminal.");

  std::vector<std::string> inspectFiles;
  bool inspectJson = false;
  CLI::App* inspectCmd = app.add_subcommand(
      "inspect", "Print the header and the level sizes of a Raw texture, whether the file size matches them and "
                 "which levels follow the box rule; of a PSD document its size, mode, layers, white matte and what "
                 "convert would do with it");
  inspectCmd->add_option("files", inspectFiles, "Raw textures (.raw) and PSD documents")->required();
  inspectCmd->add_flag("--json", inspectJson,
                       "Print one JSON object per texture (with box_rule per level) or document");
  inspectCmd->footer(
      "Exit codes: 0 every texture is sound and every document's header could be read, 1 a texture is damaged or a "
      "file cannot be read, 2 usage error.");

  std::string previewFile, previewPng;
  std::optional<unsigned> previewLevel;
  CLI::App* previewCmd = app.add_subcommand(
      "preview", "Write a PNG of a Raw texture: every level side by side, left to right, upright as the game shows it");
  previewCmd->add_option("file", previewFile, "The Raw texture (.raw)")->required();
  previewCmd->add_option("-o,--output", previewPng, "The PNG file to write")->required();
  previewCmd->add_option("--level", previewLevel, "Write level N alone (0 is the full-size level)");
  previewCmd->footer("Exit codes: 0 written, 1 the texture is damaged or the PNG cannot be written, 2 usage error.");

  ExportOptions exportOptions;
  CLI::App* exportCmd = AddExportCommand(app, exportOptions);
  CompareOptions compareOptions;
  CLI::App* compareCmd = AddCompareCommand(app, compareOptions);

  if (argc == 1) {
    std::fputs(app.help().c_str(), stderr);
    return 2;
  }
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }

  if (*convertCmd) {
    convert.texture = ResolveTextureOptions(textureValues);
    std::string unknown;
    if (!include.empty()) ParseIncludeKinds(include, convert.include, unknown);
    return RunConvert(convert, stdout);
  }
  if (*inspectCmd) return RunInspect(inspectFiles, inspectJson, stdout, stderr);
  if (*previewCmd) return RunPreview(previewFile, previewPng, previewLevel, stdout, stderr);
  if (*exportCmd) return RunExport(exportOptions, stdout, stderr);
  if (*compareCmd) return RunCompare(compareOptions, stdout, stderr);
  return 2;
}
