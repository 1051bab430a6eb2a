#include "conversion/DropBatch.h"

#include "conversion/ConvertFile.h"
#include "conversion/Counters.h"

namespace pelmorui {

void ConvertDroppedFiles(ConversionHost& host, const std::vector<std::wstring>& paths,
                         const TextureOptions& options) {
  const wchar_t* refusal = options.AllKinds()
                               ? L": error, can only process .psd, .psb, .png, .tga, .bmp, .jpg and .jpeg files\\n"
                               : L": error, can only process .psd files\\n";
  host.ConvertedCount = 0;
  host.ErrorCount = 0;
  host.Log(L"Processing Dropped Files:\\n");
  for (const std::wstring& path : paths) {
    if (host.StopRequested()) break;
    if (TakesFile(path, options)) {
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
