// How every conversion puts its texture on disk: into a new file beside it, moved over the
// old texture only when complete, so that a failed conversion never costs the texture
// that was there.
#pragma once

#include <functional>

#include "pelmor/pelmor.h"
#include "pipeline/TexturePaths.h"
#include "platform/FileAccess.h"

namespace pelmor {

// What filling the new file came to: whether the document could be read (a refusal
// leaves no descriptor), and the result of writing.
struct TextureWrite {
  ConvertResult decoded = PELMOR_OK;
  platform::SystemError written = platform::kOk;
};

// Reports a texture that cannot be replaced (read-only, held by another program, missing
// folder) before fill runs, creates the new file, lets fill write it, then closes it and
// moves it over paths.raw; on any failure the new file is removed. Returns the call's
// result; decoded is set to whether the document was read.
ConvertResult WriteTextureFile(const TexturePaths& paths, const std::function<TextureWrite(platform::OutputFile&)>& fill,
                               bool& decoded);

}  // namespace pelmor
