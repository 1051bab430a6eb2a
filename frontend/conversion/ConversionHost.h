#pragma once
// What the conversions ask of the window they run for: the converter binding, the status log
// (from whichever thread they run on), a message box where nobody reads the log, whether the
// batch is to end, and the outcome counters. The main window implements it; nothing in
// conversion/ knows the window.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "conversion/StatusLog.h"

namespace pelmorui {

class ConverterLibrary;

class ConversionHost {
 public:
  // Outcome counters since the last folder batch or drop; 16-bit, they stop at 32767.
  int16_t ConvertedCount = 0;
  int16_t ErrorCount = 0;

  // The converter binding the conversions call.
  virtual ConverterLibrary& Converter() = 0;
  // A log message from wherever the conversion runs: queued for the window's thread from the
  // worker, appended at once on the window's own thread.
  virtual void Log(std::initializer_list<LogPiece> pieces) = 0;
  void Log(const std::wstring& message) { Log({Say(message)}); }
  // A failed conversion's message in hidden mode, in a box of its own.
  virtual void ShowError(const std::wstring& text) = 0;
  // Whether the batch under way is asked to end after the file under way.
  virtual bool StopRequested() const = 0;

 protected:
  ~ConversionHost() = default;
};

}  // namespace pelmorui
