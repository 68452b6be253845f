#pragma once
// Typed arguments of an OSC message (32-bit integer, 32-bit float, string) and
// the table between type codes and type-tag characters.
//
// Each argument decodes itself from the bytes where its encoding starts and never
// reads past the `size` bytes it is given; a malformed encoding throws
// std::runtime_error with a fixed text. Plain values: no threads, no shared state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vell::osc {

// Type codes; the tag characters are 'i', 'f', 's' and 'b'.
enum OscTypeCode : int {
  kOscUnknown = 0,
  kOscInt32 = 1,
  kOscFloat32 = 2,
  kOscString = 3,
  kOscBlob = 4,
};

class OscParam {
 public:
  explicit OscParam(int typeCode) : type(typeCode) {}
  virtual ~OscParam() = default;
  virtual std::string ToString() const;
  virtual int32_t ToInt32() const;
  virtual float ToFloat32() const;

  int type;
};

class OscInt32 : public OscParam {
 public:
  explicit OscInt32(int32_t v) : OscParam(kOscInt32), value(v) {}
  OscInt32(const uint8_t* data, size_t size, size_t& consumed);
  std::string ToString() const override;
  int32_t ToInt32() const override;
  float ToFloat32() const override;

  int32_t value = 0;
};

class OscFloat32 : public OscParam {
 public:
  explicit OscFloat32(float v) : OscParam(kOscFloat32), value(v) {}
  OscFloat32(const uint8_t* data, size_t size, size_t& consumed);
  std::string ToString() const override;
  float ToFloat32() const override;

  float value = 0.0f;
};

class OscString : public OscParam {
 public:
  explicit OscString(std::string v) : OscParam(kOscString), value(std::move(v)) {}
  OscString(const uint8_t* data, size_t size, size_t& consumed);
  std::string ToString() const override;

  std::string value;
};

// Reads one OSC-string (bytes, NUL, NUL padding to a multiple of 4) from at most
// `size` bytes; `consumed` receives the padded length.
std::string ReadOscString(const uint8_t* data, size_t size, size_t& consumed);

int TypeForTag(char tag);
// Throws for a code that has no tag character (anything outside 1 to 4).
char TagForType(int type);
std::string TypeTagString(const std::vector<int>& types);

}  // namespace vell::osc
