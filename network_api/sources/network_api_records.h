#pragma once
// Records of the version 1 web API, parsed from the JSON bodies of successful
// replies. Plain structures with public members; copyable and movable.
//
// Parse rules: a missing integer key reads as 0; uint8 members take the number's low
// 8 bits (an edit-log version outside 0 to 255 is also kept as the service wrote it
// in `unsupportedVersion`, so that it is refused rather than used wrapped), int32 members its low 32 bits, int64 members the whole 64-bit value; an
// integer key of another JSON type (string, fraction, ...) reads as 0. String members
// need a JSON string and read as "" otherwise. A named object ("result", "show_info")
// that is missing or not an object reads as an empty object; an array that is missing
// or not an array gives no elements, and array entries that are not objects are
// skipped. Parsing never throws.
//
// The show's product type is carried in "show_info" under the key "product_type" as
// the decimal text of the type: "1" for this product (folder "arbor_deck"), "2" for the
// sibling product (folder "quarry_bloom"). A JSON number is accepted as well.

#include <cstdint>
#include <string>
#include <vector>

namespace vell::networking {

struct ShowFileRecord {
  std::string cloud_id;
  std::string file_type;
  std::int64_t original_file_created = 0;
  std::int64_t file_uploaded = 0;
  std::int64_t size = 0;
  std::string checksum;
  std::string checksum_type;
  std::string link;
  std::string recommended_filename;
  std::string recommended_location;
  std::int32_t major_version = 0;
  std::int32_t minor_version = 0;
};

class FileInfoList {
 public:
  std::vector<ShowFileRecord> files;
  std::string customer_name;
  std::string show_name;
};

struct ChangelogInfo {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::int32_t update_time = 0;
  // "major.minor" as the service wrote it when a number lies outside 0 to 255; else empty.
  std::string unsupportedVersion;
};

class ChangelogInfoList {
 public:
  std::vector<ChangelogInfo> available_logs;
};

struct ChangelogFullInfo {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::int32_t update_time = 0;
  std::string download_link;
  std::string recommendedFilename;
  // As in ChangelogInfo.
  std::string unsupportedVersion;
};

struct ShowInfo {
  std::string customer_name;
  std::string show_name;
  std::string product_type;
};

struct UploadResult {};

// Parsers of whole reply bodies (each goes to the object its endpoint names).
FileInfoList ParseFileInfoList(const std::string& body);
ChangelogInfoList ParseChangelogInfoList(const std::string& body);
ChangelogFullInfo ParseChangelogFullInfo(const std::string& body);
ChangelogInfo ParseChangelogInfo(const std::string& body);
ShowInfo ParseShowInfo(const std::string& body);

}  // namespace vell::networking
