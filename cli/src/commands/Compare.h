// pelmor compare: two Raw textures level by level.
#pragma once

#include <string>

#include "commands/Command.h"

namespace pelmor::cli {

class CompareCommand final : public Command {
 public:
  explicit CompareCommand(CLI::App& app);
  // 0 identical, 1 different (also in size), 2 a texture is missing or damaged.
  int Run(std::FILE* out, std::FILE* err) override;

 private:
  std::string first_, second_;
  bool json_ = false;
};

}  // namespace pelmor::cli
