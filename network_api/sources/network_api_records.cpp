/*
 * Turns the JSON bodies of service replies into plain records. Each parser wraps the body in
 * ParsedBody, picks the top object or a named member of it, and copies the fields out through the
 * small readers Integer, Low8, Low32 and Text. Those readers give zero or an empty string instead
 * of failing, so no parser reports an error. The JSON references point into the ParsedBody, which
 * must outlive them; the finished records own their data.
 */
#include "network_api_records.h"
#include "show_file_names.h"

#include <rapidjson/document.h>

namespace vell::networking {
namespace {

using Json = rapidjson::Value;

// Static, because callers keep the returned reference; a local object would leave it dangling.
const Json& EmptyObject() {
  static const Json empty(rapidjson::kObjectType);
  return empty;
}

// Owns the parsed document; an unparsable body leaves it as an empty object.
class ParsedBody {
 public:
  explicit ParsedBody(const std::string& body) {
    // Iterative: a reply nested many thousands deep must not exhaust the stack.
    document_.Parse<rapidjson::kParseIterativeFlag>(body.data(), body.size());
    if (document_.HasParseError()) document_.SetObject();
  }
  // Valid JSON whose top is not an object, such as [1], also reads as empty.
  const Json& Top() const { return document_.IsObject() ? document_ : EmptyObject(); }
  const Json& Object(const char* key) const { return Member(Top(), key); }
  static const Json& Member(const Json& object, const char* key) {
    // RapidJSON's FindMember may only be called on an object, so this test comes first.
    if (!object.IsObject()) return EmptyObject();
    const auto found = object.FindMember(key);
    if (found == object.MemberEnd() || !found->value.IsObject()) return EmptyObject();
    return found->value;
  }

 private:
  rapidjson::Document document_;
};

// Null means the key is absent; the pointer is good only while the document lives.
const Json* Find(const Json& object, const char* key) {
  if (!object.IsObject()) return nullptr;
  const auto found = object.FindMember(key);
  return found == object.MemberEnd() ? nullptr : &found->value;
}

// Values above the signed range take the unsigned branch and wrap: 18446744073709551615 becomes
// -1. A number written 1.0 is a double to RapidJSON and gives 0.
std::int64_t Integer(const Json& object, const char* key) {
  const Json* value = Find(object, key);
  if (!value) return 0;
  if (value->IsInt64()) return value->GetInt64();
  if (value->IsUint64()) return static_cast<std::int64_t>(value->GetUint64());
  return 0;
}

// Keeps the low 8 bits: 258 gives 2 and -1 gives 255.
std::uint8_t Low8(const Json& object, const char* key) {
  return static_cast<std::uint8_t>(static_cast<std::uint64_t>(Integer(object, key)) & 0xFFu);
}

// Keeps the low 32 bits: 4294967295 gives -1.
std::int32_t Low32(const Json& object, const char* key) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(Integer(object, key)) & 0xFFFFFFFFu));
}

std::string Text(const Json& object, const char* key) {
  const Json* value = Find(object, key);
  if (!value || !value->IsString()) return {};
  // The explicit length keeps text after an embedded zero character.
  return std::string(value->GetString(), value->GetStringLength());
}

// Record can't be deduced from the arguments, so callers name it. The entries keep the service's
// order, but skipped ones leave no gap, so positions can differ from the JSON array's.
template <typename Record, typename Fill>
std::vector<Record> Array(const Json& object, const char* key, Fill fill) {
  std::vector<Record> records;
  const Json* array = Find(object, key);
  if (!array || !array->IsArray()) return records;
  for (const Json& entry : array->GetArray()) {
    if (!entry.IsObject()) continue;
    records.push_back(fill(entry));
  }
  return records;
}

// The version as the service wrote it, when either number does not fit 8 bits.
std::string UnsupportedVersion(const Json& object) {
  // Read at full width, since the Low8 values always look valid: 256 and 3 would pass as 0.3, but
  // here they give "256.3".
  const std::int64_t major = Integer(object, "major");
  const std::int64_t minor = Integer(object, "minor");
  // An empty refusal means the version is acceptable, so there is nothing to keep.
  if (LogVersionRefusal(major, minor).empty()) return {};
  return std::to_string(major) + "." + std::to_string(minor);
}

ChangelogInfo ChangelogInfoFrom(const Json& object) {
  ChangelogInfo info;
  info.major = Low8(object, "major");
  info.minor = Low8(object, "minor");
  info.update_time = Low32(object, "update_time");
  info.unsupportedVersion = UnsupportedVersion(object);
  return info;
}

ShowFileRecord ShowFileRecordFrom(const Json& object) {
  ShowFileRecord record;
  record.cloud_id = Text(object, "cloud_id");
  record.file_type = Text(object, "file_type");
  record.original_file_created = Integer(object, "original_file_created");
  record.file_uploaded = Integer(object, "file_uploaded");
  record.size = Integer(object, "size");
  record.checksum = Text(object, "checksum");
  record.checksum_type = Text(object, "checksum_type");
  record.link = Text(object, "link");
  record.recommended_filename = Text(object, "recommended_filename");
  record.recommended_location = Text(object, "recommended_location");
  // Kept at 32 bits, unlike the changelog versions: 300 stays 300 here, where Low8 would give 44.
  record.major_version = Low32(object, "major_version");
  record.minor_version = Low32(object, "minor_version");
  return record;
}

}  // namespace

FileInfoList ParseFileInfoList(const std::string& body) {
  const ParsedBody parsed(body);
  FileInfoList list;
  // The file list sits at the top of the reply, not under "result".
  list.files = Array<ShowFileRecord>(parsed.Top(), "files", ShowFileRecordFrom);
  list.customer_name = Text(parsed.Top(), "customer_name");
  list.show_name = Text(parsed.Top(), "show_name");
  return list;
}

ChangelogInfoList ParseChangelogInfoList(const std::string& body) {
  const ParsedBody parsed(body);
  ChangelogInfoList list;
  list.available_logs = Array<ChangelogInfo>(parsed.Object("result"), "available_logs", ChangelogInfoFrom);
  return list;
}

ChangelogFullInfo ParseChangelogFullInfo(const std::string& body) {
  const ParsedBody parsed(body);
  // Refers into `parsed`, or to the shared empty object, which leaves the fields at zero and
  // empty.
  const Json& result = parsed.Object("result");
  ChangelogFullInfo info;
  info.major = Low8(result, "major");
  info.minor = Low8(result, "minor");
  info.update_time = Low32(result, "update_time");
  info.download_link = Text(result, "download_link");
  // This key is spelled differently from the file list's "recommended_filename".
  info.recommendedFilename = Text(result, "recommendedFilename");
  info.unsupportedVersion = UnsupportedVersion(result);
  return info;
}

ChangelogInfo ParseChangelogInfo(const std::string& body) {
  const ParsedBody parsed(body);
  return ChangelogInfoFrom(parsed.Top());
}

ShowInfo ParseShowInfo(const std::string& body) {
  const ParsedBody parsed(body);
  const Json& object = parsed.Object("show_info");
  ShowInfo info;
  info.customer_name = Text(object, "customer_name");
  info.show_name = Text(object, "show_name");
  const Json* type = Find(object, "product_type");
  // Whole numbers become decimal text, so 2 and "2" give the same product type; a fraction falls
  // through to Text and gives an empty string.
  if (type && (type->IsInt64() || type->IsUint64())) {
    info.product_type = std::to_string(Integer(object, "product_type"));
  } else {
    info.product_type = Text(object, "product_type");
  }
  return info;
}

}  // namespace vell::networking
