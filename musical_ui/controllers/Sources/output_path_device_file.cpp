// The output-path device file: this machine's device for each output path of
// the show, as {"outputpaths":[{"id":"...","hwid":"..."},...]}, written compact
// with the ids in byte order, read back from any JSON text of that shape.

#include <QString>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/istreamwrapper.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "output_paths_manager_controller.h"
#include "vell/file_helpers.h"

namespace vell::qt {

namespace {

// Being noreturn, it lets the checks below stand as single statements: the code after each one may
// rely on the tested type.
[[noreturn]] void InvalidStructure(const std::string& what) {
  throw std::runtime_error("The output path config file has an invalid structure: " + what);
}

}  // namespace

// All or nothing: the first malformed element throws and no partial map is returned. The paths
// that come back carry only id and device id, their names are empty, and members other than "id"
// and "hwid" are ignored.
std::map<std::string, CL::OutputPath> OutputPathsManagerController::ReadOutputPathDevices(
    const std::string& fileName) {
  // Opened first but tested only after the existence check, so a missing file and one that exists
  // but cannot be opened get different messages.
  std::ifstream stream(fileName, std::ios::binary);
  if (!std::filesystem::exists(std::filesystem::path(fileName)))
    throw std::runtime_error("The Output path config file " + fileName + " does not exist.");
  if (!stream) throw std::runtime_error("The Output path config file " + fileName + " cannot be read.");

  rapidjson::IStreamWrapper wrapper(stream);
  rapidjson::Document document;
  // Iterative: a file nested a few hundred thousand deep must not exhaust the stack.
  document.ParseStream<rapidjson::kParseIterativeFlag>(wrapper);
  if (document.HasParseError()) {
    throw std::runtime_error("The output path config file has a parse error: " +
                             std::to_string(static_cast<int>(document.GetParseError())) + " " +
                             rapidjson::GetParseError_En(document.GetParseError()));
  }
  // FindMember may be called only on an object and GetArray only on an array, so each type is
  // tested before the value is used. The same holds for every element and string below.
  if (!document.IsObject()) InvalidStructure("the root is not an object.");
  const auto list = document.FindMember("outputpaths");
  if (list == document.MemberEnd())
    throw std::runtime_error(
        "The output path config file does not contain a field called \"outputpaths\" and cannot be read.");
  if (!list->value.IsArray()) InvalidStructure("\"outputpaths\" is not an array.");

  std::map<std::string, CL::OutputPath> paths;
  // The id read most recently, kept so that messages can point to a place in the file. If the
  // second element lacks an "id" and the first had "a", the message names the element after "a".
  std::string lastId;
  for (const auto& element : list->value.GetArray()) {
    if (!element.IsObject()) InvalidStructure("an element of \"outputpaths\" is not an object.");
    const auto id = element.FindMember("id");
    if (id == element.MemberEnd()) {
      if (lastId.empty()) throw std::runtime_error("The first outputpath found  does not have an id. Failing.");
      throw std::runtime_error("The outputpath after the outputpath with id " + lastId +
                               "  does not have an id. Failing.");
    }
    if (!id->value.IsString()) InvalidStructure("an \"id\" is not a string.");
    // Copied by length, so an id with an embedded null character is not cut short.
    lastId.assign(id->value.GetString(), id->value.GetStringLength());
    const auto hwid = element.FindMember("hwid");
    if (hwid == element.MemberEnd()) {
      if (lastId.empty()) throw std::runtime_error("The first outputpath found  does not have a hwid. Failing.");
      // By now lastId holds this element's own id, not the previous one's, so the message names
      // the element at fault.
      throw std::runtime_error("The outputpath with id " + lastId + "  does not have a hwid. Failing.");
    }
    if (!hwid->value.IsString()) InvalidStructure("the \"hwid\" of the outputpath with id " + lastId +
                                                  " is not a string.");
    const std::string deviceId(hwid->value.GetString(), hwid->value.GetStringLength());
    // A repeated id replaces the earlier entry: "a" with "x" followed by "a" with "y" leaves "a"
    // with "y".
    paths[lastId] = CL::OutputPath(lastId, std::string(), deviceId);
  }
  return paths;
}

// The map's key order gives the order of the ids, so equal maps give identical text. One path "a"
// on device "x" gives {"outputpaths":[{"id":"a","hwid":"x"}]}, and an empty map gives
// {"outputpaths":[]}. Path names and device names are not written.
std::string OutputPathsManagerController::OutputPathDevicesText(
    const std::map<std::string, CL::OutputPath>& paths) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("outputpaths");
  writer.StartArray();
  for (const auto& [id, path] : paths) {
    writer.StartObject();
    writer.Key("id");
    // The explicit length keeps ids with embedded null characters whole, matching how they are
    // read.
    writer.String(id.data(), static_cast<rapidjson::SizeType>(id.size()));
    writer.Key("hwid");
    writer.String(path.GetDeviceId().data(), static_cast<rapidjson::SizeType>(path.GetDeviceId().size()));
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// A new file replaces the old one only once it is complete on disk, through the writer of
// the program's other records: a temporary that a kill leaves is one the next start removes.
bool OutputPathsManagerController::WriteOutputPathDevices(const std::string& fileName,
                                                          std::map<std::string, CL::OutputPath> paths) {
  const std::string text = OutputPathDevicesText(paths);
  try {
    vell::WriteBinaryFile(std::vector<unsigned char>(text.begin(), text.end()), fileName);
  } catch (const vell::FileError& failure) {
    // Rethrown as std::runtime_error with the file name added, so a caller that handles the
    // reader's failures can handle this one the same way.
    throw std::runtime_error("The output paths could not be saved to " + fileName + ": " + failure.what());
  }
  // The result is never false: failure is told by exception only, so callers must catch rather
  // than test the value.
  return true;
}

}  // namespace vell::qt
