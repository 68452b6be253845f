/*
 * Decodes single OSC arguments from raw bytes and converts between type codes and tag characters.
 * Each decoding constructor checks the size, reads its value and sets `consumed`, which the
 * message parser adds to its offset to find the next argument. The base class conversions throw,
 * so a subclass supports just those it overrides.
 */
#include "osc_param.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vell::osc {

namespace {

// Reads four bytes without a check; both callers test the size first. Bytes 00 00 01 02 give 258
// on a host of either byte order.
uint32_t ReadBigEndianWord(const uint8_t* data) {
  return (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) |
         uint32_t(data[3]);
}

}  // namespace

std::string OscParam::ToString() const {
  throw std::runtime_error("Parameter does not convert to string.");
}

int32_t OscParam::ToInt32() const {
  throw std::runtime_error("Parameter does not convert to int32.");
}

float OscParam::ToFloat32() const {
  throw std::runtime_error("Parameter does not convert to float32.");
}

OscInt32::OscInt32(const uint8_t* data, size_t size, size_t& consumed) : OscParam(kOscInt32) {
  if (size < 4)
    throw std::runtime_error("Cannot read OSC Param of type int32 in less than four bytes.");
  value = static_cast<int32_t>(ReadBigEndianWord(data));
  consumed = 4;
}

std::string OscInt32::ToString() const { return std::to_string(value); }
int32_t OscInt32::ToInt32() const { return value; }
// Integers beyond 2^24 in magnitude may be rounded: 16777217 becomes 16777216.
float OscInt32::ToFloat32() const { return static_cast<float>(value); }

OscFloat32::OscFloat32(const uint8_t* data, size_t size, size_t& consumed)
    : OscParam(kOscFloat32) {
  if (size < 4)
    throw std::runtime_error("Cannot read OSC Param of type float32 in less than four bytes.");
  const uint32_t word = ReadBigEndianWord(data);
  // Copies the bit pattern rather than converting the number, so a NaN or infinity from the sender
  // arrives unchanged.
  std::memcpy(&value, &word, sizeof value);
  consumed = 4;
}

std::string OscFloat32::ToString() const {
  // "%f" of the largest float is under 50 characters.
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return text;
}

float OscFloat32::ToFloat32() const { return value; }

OscString::OscString(const uint8_t* data, size_t size, size_t& consumed)
    : OscParam(kOscString), value(ReadOscString(data, size, consumed)) {}

std::string OscString::ToString() const { return value; }

std::string ReadOscString(const uint8_t* data, size_t size, size_t& consumed) {
  // The search stops at `size`, so a string without a terminator throws instead of reading on.
  const void* nul = size == 0 ? nullptr : std::memchr(data, 0, size);
  if (nul == nullptr)
    throw std::runtime_error("OSC string is larger than buffer during read of null terminator.");
  const size_t length = static_cast<const uint8_t*>(nul) - data;
  std::string text(reinterpret_cast<const char*>(data), length);
  // Counts the terminator too: "abc" takes 4 bytes with no padding, while "abcd" starts at 5 and
  // needs three more zeros to reach 8.
  size_t count = length + 1;
  while (count % 4 != 0) {
    if (count >= size)
      throw std::runtime_error("The OSC string " + text + " is larger than buffer while zero padding.");
    if (data[count] != 0)
      throw std::runtime_error("The OSC string " + text +
                               " does not contain proper pad to extend the string to a multiple of 4.");
    ++count;
  }
  // Set only on success; the throws above leave the caller's value as it was.
  consumed = count;
  return text;
}

// An unlisted character gives kOscUnknown instead of throwing, leaving the refusal to the caller.
int TypeForTag(char tag) {
  switch (tag) {
    case 'i': return kOscInt32;
    case 'f': return kOscFloat32;
    case 's': return kOscString;
    case 'b': return kOscBlob;
    default: return kOscUnknown;
  }
}

char TagForType(int type) {
  switch (type) {
    case kOscInt32: return 'i';
    case kOscFloat32: return 'f';
    case kOscString: return 's';
    case kOscBlob: return 'b';
    default: throw std::runtime_error("Unknown OSC Param Type has no character representation.");
  }
}

// The comma always leads, so no types give "," and an int32 followed by a string gives ",is".
std::string TypeTagString(const std::vector<int>& types) {
  std::string tags(",");
  for (int type : types) tags += TagForType(type);
  return tags;
}

}  // namespace vell::osc
