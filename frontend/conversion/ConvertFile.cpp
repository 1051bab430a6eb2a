/*
 * Runs one file through the converter and reports how it went. A returned result raises one of the
 * host's two counters; zero is logged as done, and other values are worded by ResultMessage for
 * the log or, when hidden, a box. A RuntimeError from the converter is logged with its own
 * description and ends the call.
 */
#include "conversion/ConvertFile.h"

#include "conversion/ConverterLibrary.h"
#include "conversion/Counters.h"
#include "conversion/RuntimeError.h"

namespace pelmorui {

std::wstring ResultMessage(int32_t result) {
  switch (result) {
    case -3: return L"image must be a multiple of 2 in both directions";
    case -2: return L"must be an 8-bit per channel RGB or RGBA file";
    case -1: return L"not a PSD file";
    case 2: return L"file not found";
    default: return L"unknown result = " + std::to_wstring(result);
  }
}

// Every step stands on its own: a step that fails is passed over and the next one runs.
void ConvertFile(ConversionHost& host, const std::wstring& path, bool hidden, const TextureOptions& options) {
  ConverterLibrary& library = host.Converter();
  int32_t result = 0;
  try {
    result = library.Convert(path, options);
  } catch (const RuntimeError& error) {
    try {
      host.Log({Say(L"error - "), Verbatim(error.Description()), Say(L"\\n")});
    } catch (const std::exception&) {
    }
    return;
  }

  if (result == 0) {
    // Counted before logging, so that a log call that throws cannot lose the count.
    Increment(host.ConvertedCount);
    try {
      host.Log(L"Done\\n");
    } catch (const std::exception&) {
    }
    return;
  }

  Increment(host.ErrorCount);
  std::wstring message = ResultMessage(result);
  if (hidden) {
    host.ShowError(L"Error: " + message);
    return;
  }
  try {
    host.Log(message + L"\\n");
  } catch (const std::exception&) {
  }
}

}  // namespace pelmorui
