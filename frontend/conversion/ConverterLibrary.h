#pragma once
// The binding to the converter library: loaded by its plain file name at the first call,
// so the system's search order applies (the program's own folder first). A failed load or
// lookup fails only that call; the next call tries again. Each entry point is looked up
// when first needed and kept once found.

#include <windows.h>

#include <cstdint>
#include <string>

#include "conversion/TextureOptions.h"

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

  // Default options: ConvertPelmor itself. Others: PelmorConvertWithOptions, which throws
  // RuntimeError when the library or that export cannot be found.
  int32_t Convert(const std::wstring& path, const TextureOptions& options);

  // Whether the library has the options entry (one of an earlier release has only ConvertPelmor); a
  // library that cannot be loaded has none.
  bool OffersOptions();

  bool IsBound() const { return convert_ != nullptr; }

  // The binding the program uses; it lasts as long as the program runs.
  static ConverterLibrary& Program();

 private:
  using ConvertFn = int32_t(__stdcall*)(const char*, uint32_t);
  using ConvertWithOptionsFn = int32_t(__stdcall*)(const char*, const PelmorOptions*);
  void Bind();
  // Binds the library if needed; the options entry, or null when it has none.
  ConvertWithOptionsFn BindOptions();

  std::string fileName_;
  HMODULE module_ = nullptr;
  ConvertFn convert_ = nullptr;
  ConvertWithOptionsFn convertWithOptions_ = nullptr;
};

}  // namespace pelmorui
