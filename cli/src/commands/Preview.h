// pelmor preview: the levels of a Raw texture as a PNG.
#pragma once

#include <optional>
#include <string>

#include "commands/Command.h"

namespace pelmor::cli {

class PreviewCommand final : public Command {
 public:
  explicit PreviewCommand(CLI::App& app);
  // Writes the levels of the texture side by side (or one level) as a PNG; 0 on success.
  int Run(std::FILE* out, std::FILE* err) override;

 private:
  std::string texture_, png_;
  std::optional<unsigned> level_;
  bool force_ = false;
};

}  // namespace pelmor::cli
