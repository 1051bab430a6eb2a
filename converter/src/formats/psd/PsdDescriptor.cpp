/*
 * Walks a descriptor by recursive descent: Object reads a class and its keyed items, and Value
 * reads a type code and then the payload that type calls for, going back to Object for nested
 * ones. All of them advance one shared ByteReader, so even a value nobody needs must be read over
 * to its exact end, or everything after it would be misread. A false from any step ends the whole
 * read.
 */
#include "formats/psd/PsdDescriptor.h"

#include <cstring>

#include "formats/ByteReader.h"

namespace pelmor::psd {
namespace {

constexpr int kMaxDepth = 32;

// Picks one to four bytes by the size of c; U+20AC becomes E2 82 AC. A surrogate left without its
// partner takes the three-byte form.
void AppendUtf8(std::string& s, uint32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | c >> 18);
    s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool Unicode(ByteReader& in, std::string& out) {
  uint32_t count = 0;
  if (!in.U32(count)) return false;
  // The count is widened before doubling, since 0x80000000 units would wrap to 0 bytes in 32 bits.
  const uint8_t* p = in.Take(uint64_t{count} * 2);
  if (!p) return false;
  out.clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t c = static_cast<uint32_t>(p[2 * i] << 8 | p[2 * i + 1]);
    // A high unit joins the low one after it, if there is one: D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = 0x1F600. Otherwise it is kept as it is.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
      const uint32_t low = static_cast<uint32_t>(p[2 * i + 2] << 8 | p[2 * i + 3]);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c == 0 && i + 1 == count) break;  // the terminator some writers count
    AppendUtf8(out, c);
  }
  return true;
}

// A key: a length and that many bytes, or a length of 0 and four bytes.
bool Key(ByteReader& in, std::string& out) {
  // A length of 0 therefore never means an empty key.
  uint32_t length = 0;
  if (!in.U32(length)) return false;
  const uint8_t* p = in.Take(length == 0 ? 4 : length);
  if (!p) return false;
  out.assign(reinterpret_cast<const char*>(p), length == 0 ? 4 : length);
  return true;
}

bool OsType(ByteReader& in, std::string& out) {
  const uint8_t* p = in.Take(4);
  if (!p) return false;
  out.assign(reinterpret_cast<const char*>(p), 4);
  return true;
}

bool Double(ByteReader& in, double& v) {
  uint64_t bits = 0;
  if (!in.U64(bits)) return false;
  std::memcpy(&v, &bits, 8);
  return true;
}

bool Object(ByteReader& in, DescriptorValue& out, int depth);
bool Value(ByteReader& in, DescriptorValue& out, int depth);

// Reads over a reference, keeping nothing. An unknown form has no length to skip by, so it fails
// the read.
bool Reference(ByteReader& in) {
  uint32_t count = 0;
  if (!in.U32(count)) return false;
  std::string s;
  for (uint32_t i = 0; i < count; ++i) {
    std::string form;
    if (!OsType(in, form)) return false;
    uint32_t n = 0;
    if (form == "prop") {
      if (!Unicode(in, s) || !Key(in, s) || !Key(in, s)) return false;
    } else if (form == "Clss") {
      if (!Unicode(in, s) || !Key(in, s)) return false;
    } else if (form == "Enmr") {
      if (!Unicode(in, s) || !Key(in, s) || !Key(in, s) || !Key(in, s)) return false;
    } else if (form == "rele") {
      if (!Unicode(in, s) || !Key(in, s) || !in.U32(n)) return false;
    } else if (form == "Idnt" || form == "indx") {
      if (!in.U32(n)) return false;
    } else if (form == "name") {
      if (!Unicode(in, s) || !Key(in, s) || !Unicode(in, s)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool Skip32(ByteReader& in) {
  uint32_t length = 0;
  return in.U32(length) && in.Skip(length);
}

bool Value(ByteReader& in, DescriptorValue& out, int depth) {
  // Each nested object or list adds one to depth, which bounds the recursion on the stack: the
  // root object is at 0, and an object at 33 is refused.
  if (depth > kMaxDepth || !OsType(in, out.type)) return false;
  const std::string& t = out.type;
  std::string s;
  if (t == "Objc" || t == "GlbO") return Object(in, out, depth + 1);
  if (t == "VlLs") {
    uint32_t count = 0;
    if (!in.U32(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      if (in.Remaining() < 4) return false;  // every value takes four bytes at least
      out.list.emplace_back();
      if (!Value(in, out.list.back(), depth + 1)) return false;
    }
    return true;
  }
  if (t == "doub") return Double(in, out.number);
  // The unit goes to s and is dropped, so 50 percent and 50 pixels both leave number at 50.
  if (t == "UntF") return OsType(in, s) && Double(in, out.number);
  if (t == "UnFl") {
    uint32_t count = 0;
    return OsType(in, s) && in.U32(count) && in.Skip(uint64_t{count} * 8);
  }
  if (t == "TEXT") return Unicode(in, s);
  if (t == "enum") return Key(in, s) && Key(in, out.enumValue);
  if (t == "long") {
    uint32_t v = 0;
    if (!in.U32(v)) return false;
    // The cast restores the sign: 0xFFFFFFFF is stored as -1.
    out.number = static_cast<int32_t>(v);
    return true;
  }
  if (t == "comp") return in.Skip(8);
  if (t == "bool") {
    uint8_t v = 0;
    if (!in.U8(v)) return false;
    out.flag = v != 0;
    return true;
  }
  if (t == "type" || t == "GlbC") return Unicode(in, s) && Key(in, s);
  if (t == "alis" || t == "tdta" || t == "Pth ") return Skip32(in);
  if (t == "obj ") return Reference(in);
  return false;
}

bool Object(ByteReader& in, DescriptorValue& out, int depth) {
  std::string name;
  uint32_t count = 0;
  if (depth > kMaxDepth || !Unicode(in, name) || !Key(in, out.classId) || !in.U32(count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (in.Remaining() < 8) return false;  // a key and a type at least
    std::string key;
    if (!Key(in, key)) return false;
    // The item is added first and filled in place, so a failed read leaves a partly filled one
    // behind.
    out.items.emplace_back();
    out.items.back().key = std::move(key);
    if (!Value(in, out.items.back(), depth)) return false;
  }
  return true;
}

}  // namespace

// With duplicate keys the first item wins. The pointer leads into items and holds only while that
// vector is unchanged.
const DescriptorValue* DescriptorValue::Find(const char* key) const {
  for (const DescriptorValue& v : items)
    if (v.key == key) return &v;
  return nullptr;
}

bool ReadDescriptor(const uint8_t* data, size_t size, DescriptorValue& out) {
  ByteReader in(data, size);
  out = {};
  // The outermost object has no type code in the data, so it is set here to match nested ones.
  out.type = "Objc";
  return Object(in, out, 0);
}

bool ReadUnicodeString(const uint8_t* data, size_t size, std::string& out, size_t& consumed) {
  ByteReader in(data, size);
  if (!Unicode(in, out)) return false;
  // Set only on success, and includes the four count bytes: a count of 3 gives 10.
  consumed = in.Position();
  return true;
}

}  // namespace pelmor::psd
