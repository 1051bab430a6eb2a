// The library's entry: the file opened, its kind told from its first bytes, and the
// pipeline that makes its texture chosen.
#include <new>
#include <stdexcept>

#include "ConversionOptions.h"
#include "formats/psd/PsdHeader.h"
#include "pelmor/pelmor.h"
#include "pipeline/Probe.h"
#include "pipeline/Streamed.h"
#include "pipeline/WholeImage.h"

namespace pelmor {
namespace {

ConvertResult ConvertMapped(const char* path, const ConversionOptions& options, ConversionReport& report) {
  // A document's bytes are read as the conversion reaches them: its rows on the threads
  // that decode them, while the rows before are being written.
  platform::MappedInput input;
  // Everything the names and the header decide, before any pixel is decoded.
  const Decision decision = OpenAndDecide(path, options, input);
  if (decision.result != PELMOR_OK) return decision.result;
  const uint8_t* file = input.Data();
  switch (decision.pipeline) {
    case Pipeline::Streamed: return ConvertImage(path, input, ReadPsdHeader(file), options.layers, report);
    case Pipeline::WholeImage: return ConvertWholeImage(path, input, ReadPsdHeader(file), options, report);
    case Pipeline::Picture: return ConvertPicture(path, file, input.Size(), options, report);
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
