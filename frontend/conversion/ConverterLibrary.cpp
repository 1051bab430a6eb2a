/*
 * Loads the converter DLL on first need and passes conversions to one of its two exports. Convert
 * sends default options through ConvertPelmor and others through the entry BindOptions looks up;
 * both paths need Bind to have run, which fills module_ and convert_ together. A non-null convert_
 * therefore means that the module is loaded, and the cached pointers are good only as long as it
 * stays so.
 */
#include "conversion/ConverterLibrary.h"

#include "conversion/RuntimeError.h"
#include "conversion/Text.h"

namespace pelmorui {

namespace {
constexpr char kExportName[] = "_ConvertPelmor@8";
constexpr char kOptionsExportName[] = "_PelmorConvertWithOptions@8";
// The numbers the run-time gives a missing library and a missing entry point.
constexpr int32_t kFileNotFound = 53;
constexpr int32_t kEntryPointNotFound = 453;

// Widens char by char without a code page, so only ASCII comes out right.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }
}  // namespace

ConverterLibrary::ConverterLibrary(std::string fileName) : fileName_(std::move(fileName)) {}

ConverterLibrary::~ConverterLibrary() {
  if (module_ != nullptr) FreeLibrary(module_);
}

ConverterLibrary& ConverterLibrary::Program() {
  static ConverterLibrary library;
  return library;
}

void ConverterLibrary::Bind() {
  HMODULE module = LoadLibraryA(fileName_.c_str());
  if (module == nullptr) {
    // Read at once, because later calls can overwrite the thread's last error.
    DWORD code = GetLastError();
    throw RuntimeError(kFileNotFound, L"Cannot load " + Widen(fileName_) + L": " + SystemMessage(code));
  }
  auto fn = reinterpret_cast<ConvertFn>(reinterpret_cast<void*>(GetProcAddress(module, kExportName)));
  if (fn == nullptr) {
    // module_ is not set yet, so the destructor would not release this load.
    FreeLibrary(module);
    throw RuntimeError(kEntryPointNotFound,
                       L"Cannot find entry point " + Widen(kExportName) + L" in " + Widen(fileName_));
  }
  // Stored only after both steps succeed; a failure leaves convert_ null, and the next call binds
  // again.
  module_ = module;
  convert_ = fn;
}

ConverterLibrary::ConvertWithOptionsFn ConverterLibrary::BindOptions() {
  if (convertWithOptions_ != nullptr) return convertWithOptions_;
  if (convert_ == nullptr) Bind();
  // A missing export leaves this null, so later calls look it up again.
  convertWithOptions_ = reinterpret_cast<ConvertWithOptionsFn>(
      reinterpret_cast<void*>(GetProcAddress(module_, kOptionsExportName)));
  return convertWithOptions_;
}

int32_t ConverterLibrary::ConvertPelmor(const std::wstring& path) {
  if (convert_ == nullptr) Bind();
  std::string ansi = ToAnsi(path);
  return convert_(ansi.c_str(), 0);
}

int32_t ConverterLibrary::Convert(const std::wstring& path, const TextureOptions& options) {
  if (options.IsDefault()) return ConvertPelmor(path);
  ConvertWithOptionsFn fn = BindOptions();
  if (fn == nullptr) {
    throw RuntimeError(kEntryPointNotFound,
                       L"Cannot find entry point " + Widen(kOptionsExportName) + L" in " + Widen(fileName_));
  }
  std::string ansi = ToAnsi(path);
  PelmorOptions library = options.ForLibrary();
  return fn(ansi.c_str(), &library);
}

bool ConverterLibrary::OffersOptions() {
  try {
    return BindOptions() != nullptr;
  } catch (const RuntimeError&) {
    return false;
  }
}

}  // namespace pelmorui
