#include "pipeline/Output.h"

#include <new>
#include <stdexcept>
#include <string>

#include "pipeline/TextureDescriptor.h"
#include "pipeline/TexturePaths.h"

namespace pelmor {
namespace {

using platform::SystemError;

// The texture file itself; complete is set when the document was read whole.
ConvertResult WriteTextureFile(const TexturePaths& paths, const TextureFill& fill, bool& complete) {
  complete = false;
  // A texture that is a link stays one: the file it leads to is replaced, from beside it.
  std::string texture;
  if (const SystemError e = platform::LinkTarget(paths.raw, texture); e != platform::kOk)
    return static_cast<ConvertResult>(e);
  if (const SystemError e = platform::CheckReplaceable(texture); e != platform::kOk)
    return static_cast<ConvertResult>(e);
  platform::OutputFile out;
  std::string temporary;
  if (const SystemError e = CreateTemporaryFile(FolderOf(texture), out, temporary);
      e != platform::kOk)
    return static_cast<ConvertResult>(e);

  TextureWrite w;
  try {
    w = fill(out);
  } catch (const std::bad_alloc&) {
    w.decoded = PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::length_error&) {  // a buffer larger than the process can address
    w.decoded = PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
  SystemError result = w.decoded != PELMOR_OK ? static_cast<SystemError>(w.decoded)
                       : w.read != platform::kOk ? w.read
                                                 : w.written;
  const SystemError closed = out.Close();
  if (result == platform::kOk) result = closed;
  if (result == platform::kOk) result = platform::ReplaceWith(temporary, texture);
  if (result != platform::kOk) platform::RemoveFile(temporary);
  complete = w.decoded == PELMOR_OK && w.read == platform::kOk;
  return static_cast<ConvertResult>(result);
}

}  // namespace

ConvertResult CheckTextureOutputs(const char* documentPath) {
  const TexturePaths paths = MakeTexturePaths(documentPath);
  // A document named like its texture (a PSD saved as .raw, or linked to it) would be
  // replaced by its own conversion.
  if (platform::SameFile(documentPath, paths.raw)) return static_cast<ConvertResult>(platform::kFileExists);
  if (!platform::PathExists(paths.gas) && EncodeDescriptorName(TextureName(paths.base)).refused != 0)
    return static_cast<ConvertResult>(platform::kInvalidName);
  return PELMOR_OK;
}

ConvertResult WriteTexture(const char* documentPath, ConversionReport& report, const TextureFill& fill) {
  const TexturePaths paths = MakeTexturePaths(documentPath);
  bool complete = false;
  const ConvertResult result = WriteTextureFile(paths, fill, complete);
  if (!complete) return result;
  const SystemError descriptor = WriteTextureDescriptor(paths.base);
  if (result != PELMOR_OK || descriptor == platform::kOk) return result;
  report.descriptorFailed = true;
  return static_cast<ConvertResult>(descriptor);
}

}  // namespace pelmor
