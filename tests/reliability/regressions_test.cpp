// Replays every fuzz seed and every input that once broke the converter
// (fuzz/regressions), with the fuzz target's own checks, in the normal builds.
#include "ConversionCheck.h"
#include "support/Files.h"

#include <pelmor/pelmor.h>

#include <gtest/gtest.h>

namespace reliability {
namespace {

class FuzzInputs : public testing::TestWithParam<std::string> {};

TEST_P(FuzzInputs, ConvertWithinTheRules) {
  const std::string input = ReadFile(GetParam());
  const auto* data = reinterpret_cast<const uint8_t*>(input.data());
  TempDir dir;
  // Both rounds share one folder, first without old outputs and then with them, so Prepare runs
  // again before each conversion. Check returns a text, and an empty one is a pass.
  for (bool old : {false, true}) {
    ASSERT_TRUE(pelmor_check::Prepare(dir.path(), data, input.size(), old));
    const int32_t result = ConvertPelmor((dir / "in.psd").c_str(), 0);
    EXPECT_EQ(pelmor_check::Check(dir.path(), data, input.size(), old, result), "")
        << "result " << result << (old ? ", with old outputs" : "");
  }
}

std::vector<std::string> Inputs() {
  std::vector<std::string> all;
  for (const char* folder : {"corpus", "regressions"}) {
    const std::string dir = std::string(PELMOR_FUZZ_DIR) + "/" + folder;
    // List returns a sorted set, so the cases keep the same order from run to run.
    for (const std::string& name : List(dir))
      if (name[0] != '.' && name != "README.md") all.push_back(dir + "/" + name);
  }
  return all;
}

// GoogleTest takes only letters, digits and underscores here, and names must be unique:
// corpus/a-1.psd becomes corpus_a_1_psd, so no second input may differ from it in punctuation
// alone.
std::string Name(const testing::TestParamInfo<std::string>& info) {
  std::string n = info.param.substr(std::string(PELMOR_FUZZ_DIR).size() + 1);
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Reliability, FuzzInputs, testing::ValuesIn(Inputs()), Name);

}  // namespace
}  // namespace reliability
