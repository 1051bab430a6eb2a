#include "pipeline/Probe.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdImageData.h"
#include "formats/psd/PsdLevelZero.h"
#include "formats/psd/PsdSections.h"
#include "pipeline/Output.h"

namespace pelmor {

Decision OpenAndDecide(const char* path, const ConversionOptions& options, platform::MappedInput& input) {
  Decision refused;
  const auto failed = [&](uint32_t code) {
    refused.result = static_cast<ConvertResult>(code);
    return refused;
  };
  if (const platform::SystemError e = input.Open(path, true); e != platform::kOk) return failed(e);
  if (const ConvertResult r = CheckTextureOutputs(path); r != PELMOR_OK) return failed(static_cast<uint32_t>(r));
  const uint8_t* file = input.Data();
  const size_t size = input.Size();
  input.Need(file, std::min(size, kPsdHeaderSize));
  if (const platform::SystemError e = input.Shortfall(); e != platform::kOk) return failed(e);
  // The picture decoders read the file whole, and their headers may lie anywhere in it.
  if (DecisionNeedsWholeFile(file, size, options)) {
    input.NeedAll();
    if (const platform::SystemError e = input.Shortfall(); e != platform::kOk) return failed(e);
  }
  return DecideFromHeader(file, size, options);
}

Decision ProbeDocument(const char* path, const ConversionOptions& options) {
  Decision d;
  try {
    platform::MappedInput input;
    d = OpenAndDecide(path, options, input);
    d.fileSize = input.Size();
    if (d.psdHeader && (d.result == PELMOR_OK || d.result == PELMOR_ERROR_INVALID_DATA)) {
      const PsdHeader header = ReadPsdHeader(input.Data());
      const PsdSections sections = FindSections(input.Data(), input.Size(), header, &input);
      if (sections.Holds(PsdReach::ImageData)) {
        // The row counts at most, never the rows.
        const uint64_t counts = uint64_t{header.height} * header.channels * 4;
        input.Need(sections.imageData.data, static_cast<size_t>(std::min<uint64_t>(sections.imageData.size, counts)));
        d.imageDataEnd = ImageDataEnd(input.Data(), sections, header);
      }
      PsdLevelZero level0;
      if (d.result == PELMOR_OK && d.pipeline != Pipeline::Picture) d.result = level0.Open(sections, header, options.layers);
    }
  } catch (const std::bad_alloc&) {
    d.result = PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::length_error&) {
    d.result = PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
  return d;
}

}  // namespace pelmor
