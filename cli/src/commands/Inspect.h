// pelmor inspect: what a Raw texture or a document holds.
#pragma once

#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/TextureOptions.h"

namespace pelmor::cli {

class InspectCommand final : public Command {
 public:
  explicit InspectCommand(CLI::App& app);
  // Prints what each texture or document holds (with --json, one object per line); 0 when
  // every texture is sound and every document's header could be read, 1 otherwise.
  int Run(std::FILE* out, std::FILE* err) override;

 private:
  std::vector<std::string> files_;
  bool json_ = false;
  bool strict_ = false;
  TextureOptionValues texture_;
};

}  // namespace pelmor::cli
