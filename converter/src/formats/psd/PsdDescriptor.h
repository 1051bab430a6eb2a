// Photoshop's action descriptors as the tagged blocks of a layer hold them ('SoCo',
// 'lfx2'): a tree of keyed values, read through one bounded reader. Only what the
// compositor asks of them is kept (numbers, flags, enumerations, nested objects and
// lists); everything else is read over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelmor::psd {

struct DescriptorValue {
  std::string key;        // an object's item: its key ("Clr ")
  std::string type;       // the value's OSType: "doub", "UntF", "Objc", "enum", ...
  double number = 0;      // doub, UntF, long
  bool flag = false;      // bool
  std::string enumValue;  // enum: the value's key ("Nrml")
  std::string classId;    // Objc: the class key ("RGBC")
  std::vector<DescriptorValue> items;  // Objc
  std::vector<DescriptorValue> list;                           // VlLs

  // The item of an object by key, or nullptr.
  const DescriptorValue* Find(const char* key) const;
};

// Reads a descriptor (its class name, class key and items) from data: false for one that
// does not fit, nests deeper than a few dozen levels, or holds a type it does not know.
bool ReadDescriptor(const uint8_t* data, size_t size, DescriptorValue& out);

// A Unicode string as Photoshop stores it (a count of UTF-16 units, then the big-endian
// units), as UTF-8; false when it does not fit. consumed: the bytes it took.
bool ReadUnicodeString(const uint8_t* data, size_t size, std::string& out, size_t& consumed);

}  // namespace pelmor::psd
