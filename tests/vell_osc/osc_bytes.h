#pragma once
// Helpers that spell OSC datagrams byte by byte in tests.
#include <QByteArray>
#include <cstdint>
#include <string>

namespace osc_bytes {

// The string, one NUL and NUL padding to a multiple of 4.
inline std::string Str(const std::string& s) {
  std::string out = s;
  out.push_back('\0');
  while (out.size() % 4 != 0) out.push_back('\0');
  return out;
}

inline std::string I32(uint32_t word) {
  return std::string{char(word >> 24), char(word >> 16), char(word >> 8), char(word)};
}

inline std::string F32(float value) {
  uint32_t word;
  static_assert(sizeof word == sizeof value);
  __builtin_memcpy(&word, &value, sizeof word);
  return I32(word);
}

inline QByteArray Q(const std::string& bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }

inline std::string Hex(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }
inline std::string Hex(const std::string& bytes) { return Hex(Q(bytes)); }

}  // namespace osc_bytes
