#pragma once
// The status log's text rules, apart from the text box that holds the log.

#include <string>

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

}  // namespace pelmorui
