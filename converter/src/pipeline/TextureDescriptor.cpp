#include "pipeline/TextureDescriptor.h"

#include "pipeline/TexturePaths.h"

namespace pelmor {

platform::SystemError WriteTextureDescriptor(const std::string& basePath) {
  const std::string name = TextureName(basePath);
  // The game reads CR LF on every platform.
  const std::string text = "[t:tsd,n:" + name +
                           "]\r\n{\r\n  b dither = true;\r\n  b hasalpha = true;\r\n    layer1texture1 = " + name +
                           ";\r\n  i texturedetail = 0;\r\n}\r\n";
  // Created exclusively: a descriptor that exists, or appears meanwhile, stays untouched.
  const std::string path = basePath + ".gas";
  platform::OutputFile out;
  const platform::SystemError created = out.CreateNew(path);
  // Whatever holds the name (a file, even a folder) is left as it is.
  if (created != platform::kOk) return platform::PathExists(path) ? platform::kOk : created;
  // An existing descriptor is never rewritten, so one cut short (a full disk) would stay
  // broken for good: it is removed, and the next conversion writes it whole.
  platform::SystemError written = out.Write(text.data(), text.size());
  const platform::SystemError closed = out.Close();
  if (written == platform::kOk) written = closed;
  if (written != platform::kOk) platform::RemoveFile(path);
  return written;
}

}  // namespace pelmor
