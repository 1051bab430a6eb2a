#pragma once
// A run-time error of the front end: a number and a description, as the routines that
// "ignore errors" read them.

#include <windows.h>

#include <cstdint>
#include <exception>
#include <string>

namespace pelmorui {

class RuntimeError : public std::exception {
 public:
  RuntimeError(int32_t number, std::wstring description)
      : number_(number), description_(std::move(description)) {}

  int32_t Number() const { return number_; }
  const std::wstring& Description() const { return description_; }
  const char* what() const noexcept override { return "PelmorUI run-time error"; }

 private:
  int32_t number_;
  std::wstring description_;
};

// The system's own text for a Windows error code, without the trailing line break.
std::wstring SystemMessage(DWORD code);

// A RuntimeError for a failed Windows call.
RuntimeError SystemError(DWORD code);

}  // namespace pelmorui
