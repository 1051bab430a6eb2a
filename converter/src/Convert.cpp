// The library's entry: the file opened, its kind told from its first bytes, and the
// pipeline that makes its texture chosen.
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "ConversionOptions.h"
#include "formats/psd/PsdHeader.h"
#include "pelmor/pelmor.h"
#include "pipeline/Streamed.h"
#include "pipeline/WholeImage.h"
#include "platform/FileAccess.h"

namespace pelmor {
namespace {

ConvertResult ConvertMapped(const char* path, const ConversionOptions& options) {
  // A document's bytes are read as the conversion reaches them: its rows on the threads
  // that decode them, while the rows before are being written.
  platform::MappedInput input;
  if (const platform::SystemError e = input.Open(path, true); e != platform::kOk) return static_cast<ConvertResult>(e);
  const uint8_t* file = input.Data();
  const size_t size = input.Size();
  input.Need(file, std::min(size, kPsdHeaderSize));
  if (const platform::SystemError e = input.Shortfall(); e != platform::kOk) return static_cast<ConvertResult>(e);
  const bool psd = size >= 4 && std::memcmp(file, "8BPS", 4) == 0;
  // The picture decoders read the file whole.
  const auto picture = [&] {
    input.NeedAll();
    if (const platform::SystemError e = input.Shortfall(); e != platform::kOk) return static_cast<ConvertResult>(e);
    return ConvertPicture(path, file, size, options);
  };
  if (!options.strict && !psd) return picture();
  if (size >= 4 && !psd) return PELMOR_NOT_PSD;
  if (size < kPsdHeaderSize) return PELMOR_ERROR_INVALID_DATA;
  const PsdHeader header = ReadPsdHeader(file);
  ConvertResult checked = CheckPsdHeader(header);
  // The document modes beyond the library's are read whole by the picture decoders.
  if (!options.strict && checked == PELMOR_UNSUPPORTED_FORMAT) return picture();
  if (checked == PELMOR_NOT_POWER_OF_TWO && options.resize != ResizeRule::None) checked = CheckResizableSides(header);
  if (checked != PELMOR_OK) return checked;
  if (!options.UsesStages()) return ConvertImage(path, input, header, options.layers);
  return ConvertWholeImage(path, input, header, options);
}

}  // namespace

ConvertResult ConvertDocument(const char* path, const ConversionOptions& options) {
  try {
    return ConvertMapped(path, options);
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
