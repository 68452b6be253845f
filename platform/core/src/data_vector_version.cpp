/*
 * Converts bytes to and from hexadecimal text, and versions to and from "major.minor" text. Both
 * parsers take the whole text or nothing: FromHex throws std::invalid_argument, while
 * SetWithString returns false and leaves the version as it was.
 */
#include <charconv>
#include <stdexcept>

#include "cmn/version.h"
#include "vell/core/data_vector.h"

namespace vell::core {

DataVector::DataVector(const unsigned char* data, size_t size) {
    if (data && size) bytes_.assign(data, data + size);
}

DataVector DataVector::FromString(const std::string& text) {
    return DataVector(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Two digits of either case make one byte: "1fA0" gives 1 * 16 + 15 = 31 and 10 * 16 + 0 = 160.
// Empty text gives an empty vector.
DataVector DataVector::FromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) throw std::invalid_argument("hexadecimal text of odd length");
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::invalid_argument("not a hexadecimal digit");
    };
    std::vector<unsigned char> bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(digit(hex[i]) * 16 + digit(hex[i + 1])));
    return DataVector(std::move(bytes));
}

std::string DataVector::ToHex() const {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes_.size() * 2);
    for (unsigned char b : bytes_) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

}  // namespace vell::core

namespace cmn {

std::string VELLVersion::GetAsString() const { return std::to_string(major) + "." + std::to_string(minor); }

// Splits at the first dot, and both sides must be numbers to their last character. "2.13" passes;
// "2.", ".5" and "2.1.3" do not, the last because the minor part stops at its own dot.
bool VELLVersion::SetWithString(const std::string& text) {
    const size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= text.size()) return false;
    auto parse = [](const char* first, const char* last, uint16_t& out) {
        // Parsed into a wider type so that 70000 is seen and refused; cut to 16 bits it would pass
        // as 4464.
        unsigned value = 0;
        auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec != std::errc() || ptr != last || value > 0xFFFF) return false;
        out = static_cast<uint16_t>(value);
        return true;
    };
    // Both numbers go into locals first, so a bad minor part cannot leave a new major beside the
    // old minor.
    uint16_t majorNumber = 0, minorNumber = 0;
    const char* begin = text.data();
    if (!parse(begin, begin + dot, majorNumber) || !parse(begin + dot + 1, begin + text.size(), minorNumber))
        return false;
    major = majorNumber;
    minor = minorNumber;
    return true;
}

FileVersion::FileVersion(const std::string& versionText) { valid_ = version_.SetWithString(versionText); }

}  // namespace cmn
