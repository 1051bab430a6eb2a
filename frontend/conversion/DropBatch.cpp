#include "conversion/DropBatch.h"

#include "conversion/ConvertFile.h"
#include "conversion/Counters.h"
#include "conversion/Text.h"

namespace pelmorui {

void ConvertDroppedFiles(ConversionHost& host, const std::vector<std::wstring>& paths) {
  host.ConvertedCount = 0;
  host.ErrorCount = 0;
  host.Log(L"Processing Dropped Files:\\n");
  for (const std::wstring& path : paths) {
    if (host.StopRequested()) break;
    if (ContainsIgnoreCase(path, L".psd")) {
      host.Log({Say(L"  "), Verbatim(path), Say(L": ")});
      ConvertFile(host, path, false);
    } else {
      host.Log({Say(L"  "), Verbatim(path), Say(L": error, can only process .psd files\\n")});
      Increment(host.ErrorCount);
    }
  }
  host.Log(L"Processing Complete: " + std::to_wstring(host.ConvertedCount) + L" converted, " +
           std::to_wstring(host.ErrorCount) + L" errors\\n\\n");
}

}  // namespace pelmorui
