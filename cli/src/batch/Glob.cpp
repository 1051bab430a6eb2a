/*
 * Pattern and path are first brought to one spelling, then Match walks both from the left and
 * calls itself at each star to try the lengths it may cover.
 */
#include "batch/Glob.h"

#include "batch/Names.h"
#include "platform/FileSystem.h"

namespace pelmor::cli {
namespace {

std::string Normalised(const std::string& path) {
  std::string s = NameKey(path);
  for (char& c : s)
    if (IsSeparator(c)) c = '/';
  return s;
}

bool Match(const char* p, const char* s) {
  for (; *p; ++p) {
    if (p[0] == '*' && p[1] == '*') {
      p += 2;
      if (*p == '/') ++p;  // "**/" also matches no folder at all
      for (;; ++s) {
        if (Match(p, s)) return true;
        if (!*s) return false;
      }
    }
    if (*p == '*') {
      for (;; ++s) {
        if (Match(p + 1, s)) return true;
        if (!*s || *s == '/') return false;
      }
    }
    // At a '/' or the end of s only an equal character passes, so '?' crosses neither and s never
    // steps past its terminator.
    if ((!*s || *s == '/') ? *p != *s : (*p != '?' && *p != *s)) return false;
    ++s;
  }
  return !*s;
}

}  // namespace

bool GlobMatches(const std::string& pattern, const std::string& relative) {
  const std::string p = Normalised(pattern);
  const std::string r = Normalised(relative);
  // The whole path is tried too: "old**" misses the name "a.psd" but matches "old/a.psd".
  if (p.find('/') == std::string::npos) return Match(p.c_str(), FileName(r).c_str()) || Match(p.c_str(), r.c_str());
  return Match(p.c_str(), r.c_str());
}

bool AnyGlobMatches(const std::vector<std::string>& patterns, const std::string& relative) {
  for (const std::string& p : patterns)
    if (GlobMatches(p, relative)) return true;
  return false;
}

}  // namespace pelmor::cli
