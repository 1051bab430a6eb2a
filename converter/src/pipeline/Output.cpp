#include "pipeline/Output.h"

#include <new>
#include <stdexcept>
#include <string>

namespace pelmor {

ConvertResult WriteTextureFile(const TexturePaths& paths, const std::function<TextureWrite(platform::OutputFile&)>& fill,
                               bool& decoded) {
  using platform::SystemError;
  decoded = false;
  if (const SystemError e = platform::CheckReplaceable(paths.raw); e != platform::kOk)
    return static_cast<ConvertResult>(e);
  platform::OutputFile out;
  std::string temporary;
  SystemError created = platform::kFileExists;
  for (unsigned attempt = 0; attempt < 100 && created == platform::kFileExists; ++attempt) {
    temporary = TemporaryTexturePath(paths.folder, platform::ProcessId(), platform::ThreadId(), attempt);
    created = out.CreateNew(temporary);
  }
  if (created != platform::kOk) return static_cast<ConvertResult>(created);

  TextureWrite w;
  try {
    w = fill(out);
  } catch (const std::bad_alloc&) {
    w.decoded = PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::length_error&) {  // a buffer larger than the process can address
    w.decoded = PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
  SystemError result = w.decoded == PELMOR_OK ? w.written : static_cast<SystemError>(w.decoded);
  const SystemError closed = out.Close();
  if (result == platform::kOk) result = closed;
  if (result == platform::kOk) result = platform::ReplaceWith(temporary, paths.raw);
  if (result != platform::kOk) platform::RemoveFile(temporary);
  decoded = w.decoded == PELMOR_OK;
  return static_cast<ConvertResult>(result);
}

}  // namespace pelmor
