#pragma once
// vell::core::DataVector: an owned byte buffer (credentials, upload bodies).
// Plain value type; not thread safe for concurrent writes.
#include <cstddef>
#include <string>
#include <vector>

namespace vell::core {

class DataVector {
public:
    DataVector() = default;
    DataVector(const unsigned char* data, size_t size);
    explicit DataVector(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    static DataVector FromString(const std::string& text);
    // Parses hexadecimal text (two digits per byte, either case); throws std::invalid_argument.
    static DataVector FromHex(const std::string& hex);

    const unsigned char* data() const { return bytes_.data(); }
    unsigned char* data() { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    const std::vector<unsigned char>& bytes() const { return bytes_; }
    // Lower-case hexadecimal, two digits per byte.
    std::string ToHex() const;
    std::string ToString() const { return std::string(bytes_.begin(), bytes_.end()); }

    bool operator==(const DataVector& other) const = default;

private:
    std::vector<unsigned char> bytes_;
};

}  // namespace vell::core
