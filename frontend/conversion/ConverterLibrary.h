#pragma once
// The binding to the converter library: loaded by its plain file name at the first call,
// so the system's search order applies (the program's own folder first). A failed load or
// lookup fails only that call; the next call tries again.

#include <windows.h>

#include <cstdint>
#include <string>

namespace pelmorui {

class ConverterLibrary {
 public:
  explicit ConverterLibrary(std::string fileName = "Pelmor.dll");
  ~ConverterLibrary();
  ConverterLibrary(const ConverterLibrary&) = delete;
  ConverterLibrary& operator=(const ConverterLibrary&) = delete;

  // ConvertPelmor(path in the ANSI code page, 0). Throws RuntimeError when the library or
  // its export cannot be found.
  int32_t ConvertPelmor(const std::wstring& path);

  bool IsBound() const { return convert_ != nullptr; }

  // The binding the program uses; it lasts as long as the program runs.
  static ConverterLibrary& Program();

 private:
  using ConvertFn = int32_t(__stdcall*)(const char*, uint32_t);
  void Bind();

  std::string fileName_;
  HMODULE module_ = nullptr;
  ConvertFn convert_ = nullptr;
};

}  // namespace pelmorui
