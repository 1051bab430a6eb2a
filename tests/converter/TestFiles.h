// Files and folders for the converter tests, on Windows and POSIX alike.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PsdWriter.h"
#include "pelmor/pelmor.h"

namespace pelmor_test {

#if defined(_WIN32)
inline constexpr char kSep = '\\';
#else
inline constexpr char kSep = '/';
#endif

// A fresh folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + kSep + name; }

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const Bytes& bytes);
std::optional<Bytes> ReadBytes(const std::string& path);
bool Exists(const std::string& path);
void MakeDir(const std::string& path);
void RemoveTree(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> ListDir(const std::string& path);
std::string TextOf(const Bytes& bytes);

// Calls ConvertPelmor and checks that the input is neither open nor mapped afterwards
// by removing it at once (when it exists): Windows refuses to delete a file that is
// still open; natively the process's open files and mappings are searched.
ConvertResult ConvertAndRelease(const std::string& path, uint32_t reserved = 0);

#if !defined(_WIN32)
// Runs fn in a child process and returns its result (INT32_MIN when the child died);
// for cases that need resource limits of their own.
int32_t RunInChild(const std::function<int32_t()>& fn);
#endif

}  // namespace pelmor_test
