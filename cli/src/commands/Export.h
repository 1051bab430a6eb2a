// pelmor export: one level of each texture as a picture (PSD, PNG or TGA), upright.
#pragma once

#include <string>
#include <vector>

#include "commands/Command.h"

namespace pelmor::cli {

class ExportCommand final : public Command {
 public:
  explicit ExportCommand(CLI::App& app);
  // 0 when every texture was written, 1 when any was not, 2 for a wrong output or kind.
  int Run(std::FILE* out, std::FILE* err) override;

 private:
  std::vector<std::string> textures_;
  std::string output_;  // a file whose extension picks the kind, or a folder
  std::string as_;      // the kind in a folder: psd, png or tga ("" for png)
  unsigned level_ = 0;
  bool force_ = false;
};

}  // namespace pelmor::cli
