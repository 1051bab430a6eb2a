// pelmor compare: two Raw textures level by level.
#pragma once

#include <cstdio>
#include <string>

namespace CLI {
class App;
}

namespace pelmor::cli {

struct CompareOptions {
  std::string first, second;
  bool json = false;
};

CLI::App* AddCompareCommand(CLI::App& app, CompareOptions& options);

// 0 identical, 1 different (also in size), 2 a texture is missing or damaged.
int RunCompare(const CompareOptions& options, std::FILE* out, std::FILE* err);

}  // namespace pelmor::cli
