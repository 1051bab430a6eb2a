/*
 * Takes a document through checks that each run only when the one before passed: opening, output
 * names, header, then level 0's sections. Failures travel as the Decision's result code, and later
 * checks read the same mapped input that OpenAndDecide filled.
 */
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
  // The header bytes are requested and the shortfall checked before anything reads them; min keeps
  // the request inside a file shorter than a header.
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
    // psdHeader is set only when the file holds at least kPsdHeaderSize bytes, so the header can
    // be read again here.
    if (d.psdHeader && d.result == PELMOR_OK) {
      const PsdHeader header = ReadPsdHeader(input.Data());
      const PsdSections sections = FindSections(input.Data(), input.Size(), header, &input);
      PsdLevelZero level0;
      // A PSD bound for the picture decoders keeps its header's decision, as level 0 is not made
      // from its sections.
      if (d.pipeline != Pipeline::Picture) d.result = level0.Open(sections, header, options.layers);
    }
  } catch (const std::bad_alloc&) {
    // Only the result changes: sides and kind stay if the decision had been made, else they keep
    // their defaults.
    d.result = PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::length_error&) {
    d.result = PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
  return d;
}

DataEnd ProbeDataEnd(const char* path) {
  try {
    platform::MappedInput input;
    if (input.Open(path) != platform::kOk) return {};
    return FindDataEnd(input.Data(), input.Size());
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace pelmor
