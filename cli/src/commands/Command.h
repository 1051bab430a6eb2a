// A subcommand of pelmor: made on the command line it belongs to, with its name, its
// texts in --help and its options, and run once the line is parsed if it was chosen.
#pragma once

#include <cstdio>

namespace CLI {
class App;
}

namespace pelmor::cli {

class Command {
 public:
  virtual ~Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Whether the command line names this command.
  bool Chosen() const;
  // Does the work; returns the exit code.
  virtual int Run(std::FILE* out, std::FILE* err) = 0;

 protected:
  // Adds the subcommand to app: its description in the list of commands, the footer at
  // the end of its own --help.
  Command(CLI::App& app, const char* name, const char* description, const char* footer);
  // The subcommand, for the options of the command.
  CLI::App& Subcommand() { return *subcommand_; }

 private:
  CLI::App* subcommand_;
};

}  // namespace pelmor::cli
