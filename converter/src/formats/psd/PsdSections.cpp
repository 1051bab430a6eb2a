/*
 * Finds where the sections lie by stepping from one length field to the next, then turns those
 * offsets into spans over a file in memory. WalkSections works on any PsdSource and yields offsets
 * alone; FindSections runs it over a MemorySource and fills in just the spans of sections the walk
 * reached, leaving the others empty. ForEachResource takes the resources span apart block by
 * block.
 */
#include "formats/psd/PsdSections.h"

#include <cstdint>
#include <cstring>

#include "formats/ByteReader.h"

namespace pelmor {
namespace {

// At most 8 bytes fit the result; the bytes 01 02 give 258.
uint64_t BigEndian(const uint8_t* p, unsigned bytes) {
  uint64_t v = 0;
  for (unsigned i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// A document in memory, each span read first when the input is deferred.
class MemorySource final : public PsdSource {
 public:
  MemorySource(const uint8_t* file, size_t size, const platform::MappedInput* input)
      : file_(file), size_(size), input_(input) {}
  uint64_t Size() override { return size_; }
  bool Read(uint64_t offset, uint8_t* out, size_t size) override {
    // Comparing with what is left after offset, not with offset + size, keeps a huge size from
    // wrapping past the test.
    if (offset > size_ || size > size_ - offset) return false;
    Need(offset, size);
    std::memcpy(out, file_ + offset, size);
    return true;
  }
  void Need(uint64_t offset, uint64_t size) const {
    if (input_) input_->Need(file_ + offset, static_cast<size_t>(size));
  }
  ByteSpan Span(const PsdLayout::Place& place) const {
    return {file_ + place.offset, static_cast<size_t>(place.size)};
  }

 private:
  const uint8_t* file_;
  size_t size_;
  const platform::MappedInput* input_;
};

}  // namespace

PsdLayout WalkSections(PsdSource& in, const PsdHeader& h) {
  PsdLayout layout;
  const uint64_t size = in.Size();
  uint64_t at = kPsdHeaderSize;
  struct Section {
    PsdLayout::Place& place;
    unsigned lengthBytes;
    PsdReach reach;
  };
  // In file order, as each section's start is known only from the length of the one before.
  const Section sections[] = {{layout.colourData, 4, PsdReach::ColourData},
                              {layout.resources, 4, PsdReach::Resources},
                              {layout.layers, h.Large() ? 8u : 4u, PsdReach::Layers}};
  for (const Section& s : sections) {
    uint8_t length[8];
    // Set before the read, so a cut length field reports its own end.
    layout.cutSectionEnd = at + s.lengthBytes;
    if (!in.Read(at, length, s.lengthBytes)) return layout;
    at += s.lengthBytes;
    const uint64_t bytes = BigEndian(length, s.lengthBytes);
    layout.cutSectionEnd = bytes <= UINT64_MAX - at ? at + bytes : 0;  // 0: beyond counting
    // In a 120-byte file, a section at 100 claiming 50 bytes returns here with cutSectionEnd 150,
    // its place unset and reached still naming the section before.
    if (at > size || bytes > size - at) return layout;
    s.place = {at, bytes};
    at += bytes;
    layout.reached = s.reach;
  }
  uint8_t word[2];
  layout.cutSectionEnd = at + 2;
  if (!in.Read(at, word, 2)) return layout;
  layout.compression = static_cast<uint16_t>(BigEndian(word, 2));
  layout.imageData = at + 2;
  layout.reached = PsdReach::ImageData;
  layout.cutSectionEnd = 0;
  return layout;
}

PsdSections FindSections(const uint8_t* file, size_t size, const PsdHeader& h, const platform::MappedInput* input) {
  MemorySource source(file, size, input);
  const PsdLayout layout = WalkSections(source, h);
  PsdSections s;
  s.reached = layout.reached;
  s.input = input;
  s.cutSectionEnd = layout.cutSectionEnd;
  if (s.Holds(PsdReach::ColourData)) s.colourData = source.Span(layout.colourData);
  if (s.Holds(PsdReach::Resources)) s.resources = source.Span(layout.resources);
  if (s.Holds(PsdReach::Layers)) {
    s.layers = source.Span(layout.layers);
    source.Need(layout.layers.offset, layout.layers.size);
  }
  if (s.Holds(PsdReach::ImageData)) {
    s.compression = layout.compression;
    // The compression word was read, so imageData is at most size and the subtraction cannot wrap;
    // the span may be empty.
    s.imageData = source.Span({layout.imageData, size - layout.imageData});
  }
  return s;
}

ConvertResult ForEachResource(ByteSpan resources, const std::function<void(uint16_t id, ByteSpan data)>& visit) {
  ByteReader in(resources.data, resources.size);
  while (in.Remaining() > 0) {
    uint16_t id = 0;
    uint8_t nameLength = 0;
    uint32_t length = 0;
    if (!in.Skip(4) || !in.U16(id) || !in.U8(nameLength) || !in.Skip(nameLength)) return PELMOR_ERROR_INVALID_DATA;
    // The length byte counts towards the even size: a 3-byte name fills 4 bytes and needs no
    // padding, an empty one takes 1 and needs another.
    if (nameLength % 2 == 0 && !in.Skip(1)) return PELMOR_ERROR_INVALID_DATA;  // the name is padded to an even size
    if (!in.U32(length)) return PELMOR_ERROR_INVALID_DATA;
    const uint8_t* data = in.Take(length);
    if (!data) return PELMOR_ERROR_INVALID_DATA;
    if (length % 2) in.Skip(1);  // the last block's padding may be missing
    visit(id, {data, length});
  }
  return PELMOR_OK;
}

}  // namespace pelmor
