#pragma once
// The status log: the text its messages add, the trim that keeps it short, and how they go
// into the text box that holds it (the window owns the box).

#include <windows.h>

#include <string>
#include <vector>

namespace pelmorui {

// Trim threshold and cut point of the log, in characters.
inline constexpr size_t kLogTrimThreshold = 30000;
inline constexpr size_t kLogCutPoint = 15000;

// One piece of a log message: the program's own text, whose "\n" escapes (and line feeds)
// become line breaks, or a file or folder name, which is written exactly as it is.
struct LogPiece {
  std::wstring text;
  bool verbatim = false;
};

inline LogPiece Say(std::wstring text) { return {std::move(text), false}; }
inline LogPiece Verbatim(std::wstring text) { return {std::move(text), true}; }

// The text a message adds to the log: each "\n" escape (either case) becomes CR LF; once no
// escape remains, each line feed becomes CR LF as well.
std::wstring ExpandLogMessage(const std::wstring& message);

// How many leading characters a trim removes from the log: up to and including the first
// CR LF that begins after character kLogCutPoint, when the log is longer than
// kLogTrimThreshold; 0 when nothing is to be removed.
size_t LogTrimLength(const std::wstring& log);

// The text a message made of pieces adds to the log.
std::wstring LogText(const LogPiece* first, const LogPiece* last);

// Appends each text to the log in the box, trimming before each one as if each were appended
// on its own, and scrolls to the end once anything was added.
void AppendToLogBox(HWND box, const std::vector<std::wstring>& texts);

}  // namespace pelmorui
