// Runs the pelmor program that lies beside the test, with its output captured.
#pragma once

#include <string>
#include <vector>

namespace pelmor_cli_test {

struct Outcome {
  int exitCode = -1;
  std::string out;  // standard output, line ends as "\n"
  std::string err;  // standard error
};

// Arguments must not hold double quotes.
Outcome RunPelmor(const std::vector<std::string>& args);

// The folder of the running test program, with a separator at the end.
std::string ProgramFolder();

// The lines of text; the time at the end of a convert run's summary ("... in 0.12 s"),
// which differs from run to run, is left out.
std::vector<std::string> Lines(const std::string& text);

}  // namespace pelmor_cli_test
