/*
 * Pulls an edit log's version and update time out of its JSON text without building a document
 * tree. ReadChangeLogHeader loads the bytes and walks the top-level keys with a Scanner, whose
 * single cursor only moves forward, so tokens must be asked for in the order they stand. The range
 * checks follow the walk and ensure that the numbers fit the log's narrower fields.
 */
#include "changelog_header.h"

#include <QFile>

#include <cctype>
#include <cstdint>
#include <optional>

namespace vell::qt {

namespace {

// A cursor over the file's bytes that knows just enough JSON to find and skip values.
class Scanner {
 public:
  explicit Scanner(const QByteArray& bytes) : data_(bytes.constData()), end_(data_ + bytes.size()) {}

  void SkipSpace() {
    while (data_ < end_ && std::isspace(static_cast<unsigned char>(*data_))) ++data_;
  }
  // Eats the character only on a match; otherwise the cursor rests on the next non-space byte, so
  // a caller can try ',' and then '}' at the same spot.
  bool Take(char c) {
    SkipSpace();
    if (data_ < end_ && *data_ == c) {
      ++data_;
      return true;
    }
    return false;
  }
  // A string without escapes is all a key or the format name needs; an escaped
  // one is kept raw, which is never one of the names looked for.
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string text;
    while (data_ < end_ && *data_ != '"') {
      // The backslash and the character behind it are taken as a pair, so an escaped quote does
      // not end the string.
      if (*data_ == '\\' && data_ + 1 < end_) text += *data_++;
      text += *data_++;
    }
    if (data_ >= end_) return std::nullopt;
    ++data_;
    return text;
  }
  std::optional<std::int64_t> Integer() {
    SkipSpace();
    const char* start = data_;
    if (data_ < end_ && *data_ == '-') ++data_;
    std::int64_t value = 0;
    while (data_ < end_ && std::isdigit(static_cast<unsigned char>(*data_))) {
      // Tested before each multiplication: a value of at most 2^40, times ten plus nine, stays far
      // below the 64-bit limit, so overlong digits fail here instead of overflowing.
      if (value > (std::int64_t{1} << 40)) return std::nullopt;
      value = value * 10 + (*data_++ - '0');
    }
    // Something like 12.5 or 12e3 is refused, not cut to 12.
    if (data_ == start || (data_ < end_ && (*data_ == '.' || *data_ == 'e' || *data_ == 'E'))) return std::nullopt;
    return *start == '-' ? -value : value;
  }
  // Skips one value of any kind: strings honour escapes, brackets nest.
  bool SkipValue() {
    SkipSpace();
    int depth = 0;
    while (data_ < end_) {
      const char c = *data_;
      if (c == '"') {
        if (!String()) return false;
      } else if (c == '{' || c == '[') {
        ++depth;
        ++data_;
      } else if (c == '}' || c == ']') {
        if (depth == 0) return true;  // the end of the enclosing object
        --depth;
        ++data_;
      } else if (c == ',' && depth == 0) {
        return true;
      } else {
        ++data_;
      }
      // Back at depth 0, the value is complete once ',' or '}' follows, and that character is left
      // for the caller. In [1,2] the inner comma is met at depth 1 and passed over.
      if (depth == 0) {
        SkipSpace();
        if (data_ < end_ && (*data_ == ',' || *data_ == '}')) return true;
      }
    }
    return false;
  }

 private:
  const char* data_;
  const char* end_;
};

}  // namespace

CL::ChangeLog ReadChangeLogHeader(const std::string& path) {
  const auto fail = [&](const std::string& fault) {
    return CL::ChangeLogFormatError("The edit log \"" + path + "\" cannot be read: " + fault + ".");
  };
  if (CL::ExceedsLogSizeLimit(path)) throw fail(CL::kLogTooLargeReason);
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) throw fail(file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  Scanner scan(bytes);
  if (!scan.Take('{')) throw fail("it is not a JSON object");

  std::optional<std::string> format;
  std::optional<std::int64_t> major, minor, updateTime;
  // minor is not in the condition because it is read right after major and a failure of either
  // throws: once major is set here, minor is too. Without an update time the walk goes on to the
  // object's end.
  while (!(format && major && updateTime)) {
    const auto key = scan.String();
    if (!key || !scan.Take(':')) throw fail("its header is broken");
    if (*key == "format") {
      format = scan.String();
      if (!format) throw fail("its format is not a text");
    } else if (*key == "logVersion") {
      if (!scan.Take('[') || !(major = scan.Integer()) || !scan.Take(',') || !(minor = scan.Integer()) ||
          !scan.Take(']'))
        throw fail("its version is not two numbers");
    } else if (*key == "updateTime") {
      updateTime = scan.Integer();
      if (!updateTime) throw fail("its update time is not a whole number");
    } else if (!scan.SkipValue()) {
      throw fail("it ends inside a value");
    }
    if (scan.Take(',')) continue;
    if (!scan.Take('}')) throw fail("its header is broken");
    break;  // the whole object was read
  }
  if (!format || !major) throw fail("its format or version is missing");
  if (!updateTime) updateTime = 0;  // optional, as for the full reader
  if (*format != "vell-logdata") throw fail("it is not an edit log");
  if (*major < 0 || *major > 65535 || *minor < 0 || *minor > 65535) throw fail("its version is out of range");
  // 4294967295 is the largest time the 32-bit field holds; the check keeps the cast below from
  // wrapping.
  if (*updateTime < 0 || *updateTime > 0xFFFFFFFFLL) throw fail("its update time is out of range");

  CL::ChangeLog log;
  log.version = cmn::VELLVersion(static_cast<std::uint16_t>(*major), static_cast<std::uint16_t>(*minor));
  log.update_time = static_cast<std::uint32_t>(*updateTime);
  return log;
}

}  // namespace vell::qt
