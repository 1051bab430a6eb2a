// --help as a user reads it: each option's value by its name (N, MiB, GLOB,
// box|triangle|kaiser), its range and default told in its description, never the
// parser's own notation (UINT:UINT in [1 - 64]=15).
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace pelmor::cli {

class PlainHelp : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* option) const override;
};

}  // namespace pelmor::cli
