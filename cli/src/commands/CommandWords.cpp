/*
 * Finds the known command closest to a mistyped word. NearestCommand lowers the word, measures it
 * against each command and keeps the smallest distance, the earlier command winning a tie.
 */
#include "commands/CommandWords.h"

#include <algorithm>

#include "batch/Names.h"

namespace pelmor::cli {
namespace {

size_t EditDistance(const std::string& a, const std::string& b) {
  // One row of the table is enough: row[j] is the distance from the first i letters of a to the
  // first j of b, and diagonal keeps the previous row's value at j - 1.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string NearestCommand(const std::string& word, const std::vector<std::string>& commands) {
  const std::string lower = LowerAscii(word);
  std::string best;
  size_t bestDistance = 0;
  for (const std::string& command : commands) {
    const size_t d = EditDistance(lower, command);
    if (best.empty() || d < bestDistance) {
      best = command;
      bestDistance = d;
    }
  }
  // Beyond half the word's letters the guess would be noise.
  return bestDistance <= std::max<size_t>(1, best.size() / 2) ? best : std::string();
}

}  // namespace pelmor::cli
