// The sections of a document after its header, walked in one place: the colour mode
// data, the image resources, the layer and mask information, and the merged image's data.
// The walk never reads past the end of the file and stops at the first section the file
// does not hold whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "formats/psd/PsdHeader.h"
#include "pelmor/pelmor.h"
#include "platform/FileAccess.h"

namespace pelmor {

struct ByteSpan {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// How far a walk got: every section up to this one lies whole in the file.
enum class PsdReach : uint8_t { Header, ColourData, Resources, Layers, ImageData };

// Where the sections lie, as offsets in the file.
struct PsdLayout {
  struct Place {
    uint64_t offset = 0;
    uint64_t size = 0;
  };
  PsdReach reached = PsdReach::Header;
  Place colourData, resources, layers;  // each after its length field
  uint16_t compression = 0;             // the word before the image data
  uint64_t imageData = 0;               // where the data after the word begins
  uint64_t cutSectionEnd = 0;           // where the first section not held whole should end
};

// A document read in pieces: its size, and its bytes at an offset (false when the file
// ends first).
class PsdSource {
 public:
  virtual uint64_t Size() = 0;
  virtual bool Read(uint64_t offset, uint8_t* out, size_t size) = 0;

 protected:
  ~PsdSource() = default;
};

// The walk itself: it reads each section's length and the compression word, no more.
PsdLayout WalkSections(PsdSource& in, const PsdHeader& header);

// The sections of a document held in memory.
struct PsdSections {
  PsdReach reached = PsdReach::Header;
  ByteSpan colourData;
  ByteSpan resources;        // the image resource blocks
  ByteSpan layers;           // the layer and mask information
  uint16_t compression = 0;  // as stored; only its low byte is read
  ByteSpan imageData;        // what follows the compression word, to the end of the file
  uint64_t cutSectionEnd = 0;  // where the first section the file does not hold whole should end
  // The file, when its bytes are read only as they are needed: every reader of a section
  // asks it for the spans it is about to read.
  const platform::MappedInput* input = nullptr;

  bool Holds(PsdReach section) const { return reached >= section; }
};

// With input, file is its Data(), and what the walk reads is read first, the layer
// section included (its facts are read later); the other sections are left to their
// readers.
PsdSections FindSections(const uint8_t* file, size_t size, const PsdHeader& header,
                         const platform::MappedInput* input = nullptr);

// Calls visit(id, data) for each image resource block in turn: 0, or 13 when a block
// does not fit the section (the blocks before it are visited).
ConvertResult ForEachResource(ByteSpan resources, const std::function<void(uint16_t id, ByteSpan data)>& visit);

}  // namespace pelmor
