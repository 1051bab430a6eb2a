// The library's entry: the file opened, its kind told from its first bytes, and the
// pipeline that makes its texture chosen.
#include <algorithm>
#include <new>
#include <stdexcept>

#include "ConversionOptions.h"
#include "formats/psd/PsdHeader.h"
#include "pelmor/pelmor.h"
#include "pipeline/Decision.h"
#include "pipeline/Output.h"
#include "pipeline/Streamed.h"
#include "pipeline/WholeImage.h"
#include "platform/FileAccess.h"

namespace pelmor {
namespace {

ConvertResult ConvertMapped(const char* path, const ConversionOptions& options, ConversionReport& report) {
  // A document's bytes are read as the conversion reaches them: its rows on the threads
  // that decode them, while the rows before are being written.
  platform::MappedInput input;
  if (const platform::SystemError e = input.Open(path, true); e != platform::kOk) return static_cast<ConvertResult>(e);
  if (const ConvertResult r = CheckTextureOutputs(path); r != PELMOR_OK) return r;
  const uint8_t* file = input.Data();
  const size_t size = input.Size();
  input.Need(file, std::min(size, kPsdHeaderSize));
  if (const platform::SystemError e = input.Shortfall(); e != platform::kOk) return static_cast<ConvertResult>(e);
  // The picture decoders read the file whole, and their headers may lie anywhere in it.
  if (DecisionNeedsWholeFile(file, size, options)) {
    input.NeedAll();
    if (const platform::SystemError e = input.Shortfall(); e != platform::kOk) return static_cast<ConvertResult>(e);
  }
  // Everything the header decides, before any pixel is decoded.
  const Decision decision = DecideFromHeader(file, size, options);
  if (decision.result != PELMOR_OK) return decision.result;
  switch (decision.pipeline) {
    case Pipeline::Streamed: return ConvertImage(path, input, ReadPsdHeader(file), report);
    case Pipeline::WholeImage: return ConvertWholeImage(path, input, ReadPsdHeader(file), options, report);
    case Pipeline::Picture: return ConvertPicture(path, file, size, options, report);
    case Pipeline::None: break;
  }
  return PELMOR_NOT_PSD;
}

}  // namespace

ConvertResult ConvertDocument(const char* path, const ConversionOptions& options, ConversionReport* report) {
  ConversionReport ignored;
  ConversionReport& told = report ? *report : ignored;
  told = ConversionReport{};
  try {
    return ConvertMapped(path, options, told);
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::length_error&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace pelmor

extern "C" PELMOR_API ConvertResult PELMOR_CALL ConvertPelmor(const char* path, uint32_t /*reserved*/) {
  return pelmor::ConvertDocument(path, pelmor::ConversionOptions{});
}
