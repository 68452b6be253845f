#pragma once
// Versions of edit logs and of the program.
//   cmn::VELLVersion: major and minor (16 bits each), text form "major.minor".
//   cmn::FileVersion: a version parsed from a log file's version text
//     ("3.7"); text that is not a version gives 0.0 and IsValid() false.
#include <cstdint>
#include <string>

namespace cmn {

struct VELLVersion {
    uint16_t major = 0;
    uint16_t minor = 0;

    VELLVersion() = default;
    VELLVersion(uint16_t majorNumber, uint16_t minorNumber) : major(majorNumber), minor(minorNumber) {}

    std::string GetAsString() const;
    // Parses "major.minor" (decimal, each 0..65535); returns false and leaves
    // the value unchanged when the text is not of that form.
    bool SetWithString(const std::string& text);

    auto operator<=>(const VELLVersion&) const = default;
    bool operator==(const VELLVersion&) const = default;
};

class FileVersion {
public:
    explicit FileVersion(const std::string& versionText);
    const VELLVersion& Version() const { return version_; }
    bool IsValid() const { return valid_; }
    bool operator>=(const FileVersion& other) const { return version_ >= other.version_; }
    bool operator<(const FileVersion& other) const { return version_ < other.version_; }
    bool operator==(const FileVersion& other) const { return version_ == other.version_; }

private:
    VELLVersion version_;
    bool valid_ = false;
};

}  // namespace cmn
