// pelmor convert: converts documents in parallel and reports them in walk order.
#pragma once

#include <string>

#include "commands/Command.h"
#include "commands/ConvertLine.h"

namespace pelmor::cli {

class ConvertCommand final : public Command {
 public:
  explicit ConvertCommand(CLI::App& app);
  // 0 when every document converted or was up to date, 1 when any failed or the report
  // could not be written, 128 + the signal's number when one stopped the run (130 Ctrl+C).
  int Run(std::FILE* out, std::FILE* err) override;

 private:
  ConvertLine line_;
};

}  // namespace pelmor::cli
