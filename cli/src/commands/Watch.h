// pelmor watch: converts documents as they are saved, with convert's options.
#pragma once

#include "commands/Command.h"
#include "commands/ConvertLine.h"

namespace pelmor::cli {

class WatchCommand final : public Command {
 public:
  explicit WatchCommand(CLI::App& app);
  int Run(std::FILE* out, std::FILE* err) override;

 private:
  ConvertLine line_;
  int settle_ = 300;
  bool poll_ = false;
};

}  // namespace pelmor::cli
