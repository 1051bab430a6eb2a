/*
 * Registers a subcommand with the parser and keeps CLI11's pointer to it, whose parsed() later
 * answers Chosen.
 */
#include "commands/Command.h"

#include <CLI/CLI.hpp>

namespace pelmor::cli {

Command::Command(CLI::App& app, const char* name, const char* description, const char* footer)
    : subcommand_(app.add_subcommand(name, description)) {
  subcommand_->footer(footer);
}

bool Command::Chosen() const { return subcommand_->parsed(); }

}  // namespace pelmor::cli
