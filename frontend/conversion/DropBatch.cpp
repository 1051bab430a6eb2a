/*
 * Runs one drop from start to summary: it resets the host's counters, converts or refuses each
 * path in turn, and logs the totals. The stop request is checked before each file, so a stopped
 * drop still gets its summary.
 */
#include "conversion/DropBatch.h"

#include <iterator>

#include "conversion/ConvertFile.h"
#include "conversion/Counters.h"

namespace pelmorui {

namespace {

// ".psd" alone, or with every picture kind on ".psd, .psb, ... and .jpeg".
std::wstring TakenKinds(const TextureOptions& options) {
  if (!options.AllKinds()) return L".psd";
  std::wstring kinds;
  const size_t count = std::size(kPictureExtensions);
  for (size_t i = 0; i < count; ++i) {
    // With seven kinds, i = 5 gives 6 < 7 and a comma, i = 6 gives 7 < 7 and the " and ".
    if (i > 0) kinds += i + 1 < count ? L", " : L" and ";
    kinds += kPictureExtensions[i];
  }
  return kinds;
}

}  // namespace

void ConvertDroppedFiles(ConversionHost& host, const std::vector<std::wstring>& paths,
                         const TextureOptions& options) {
  const std::wstring refusal = L": error, can only process " + TakenKinds(options) + L" files\\n";
  host.ConvertedCount = 0;
  host.ErrorCount = 0;
  host.Log(L"Processing Dropped Files:\\n");
  for (const std::wstring& path : paths) {
    if (host.StopRequested()) break;
    if (TakesFile(path, options)) {
      // Verbatim, or the "\n" in a path such as C:\new.psd would become a line break.
      host.Log({Say(L"  "), Verbatim(path), Say(L": ")});
      ConvertFile(host, path, false, options);
    } else {
      host.Log({Say(L"  "), Verbatim(path), Say(refusal)});
      Increment(host.ErrorCount);
    }
  }
  host.Log(L"Processing Complete: " + std::to_wstring(host.ConvertedCount) + L" converted, " +
           std::to_wstring(host.ErrorCount) + L" errors\\n\\n");
}

}  // namespace pelmorui
