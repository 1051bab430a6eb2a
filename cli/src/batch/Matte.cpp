/*
 * Reads a document's layer facts to tell whether its colours are matted, and words the count of
 * such documents for the end of a run.
 */
#include "batch/Matte.h"

#include "formats/Picture.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdLayers.h"
#include "platform/FileAccess.h"

namespace pelmor::cli {

bool CarriesWhiteMatte(const std::string& document) {
  platform::MappedInput input;
  if (input.Open(document.c_str()) != platform::kOk) return false;
  const uint8_t* file = input.Data();
  const size_t size = input.Size();
  // ReadPsdHeader is given no length, so a file shorter than a header must be turned away before
  // it.
  if (size < kPsdHeaderSize) return false;
  const PictureKind kind = DetectPictureKind(file, size);
  if (kind != PictureKind::Psd && kind != PictureKind::Psb) return false;
  return ReadLayerFacts(file, size, ReadPsdHeader(file)).matted;
}

std::string MatteHint(size_t count) {
  if (count == 0) return "";
  return std::to_string(count) + (count == 1 ? " document carries" : " documents carry") +
         " Photoshop's white matte (light fringes round cut-out edges); --unmatte or --quality removes it\n";
}

}  // namespace pelmor::cli
