// pelmor export: one level of each texture as a picture (PSD, PNG or TGA), upright.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace pelmor::cli {

struct ExportOptions {
  std::vector<std::string> textures;
  std::string output;  // a file whose extension picks the kind, or a folder
  std::string as;      // the kind in a folder: psd, png or tga ("" for png)
  unsigned level = 0;
  bool force = false;
};

// Adds the subcommand to app; its options are filled into options.
CLI::App* AddExportCommand(CLI::App& app, ExportOptions& options);

// 0 when every texture was written, 1 when any was not, 2 for a wrong output or kind.
int RunExport(const ExportOptions& options, std::FILE* out, std::FILE* err);

}  // namespace pelmor::cli
