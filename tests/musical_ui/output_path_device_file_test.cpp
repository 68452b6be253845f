// The output-path device file read and written on disk: every error text of the
// reader, wrong JSON types, the exact bytes written and the atomic replacement.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <stdexcept>
#include <string>

#include "output_paths_manager_controller.h"

namespace {

using Controller = vell::qt::OutputPathsManagerController;
using PathMap = std::map<std::string, CL::OutputPath>;

// Exercises the static reader and writer of the device file on real files in a temporary folder, a
// new one for each test, so no engine, window or controller object is needed. WriteRaw puts
// arbitrary bytes where the reader will look, and ErrorOf turns the reader's exception into a
// string that a table can hold. ReadRaw fetches written bytes without the reader, so a mistake
// common to reader and writer still shows.
class DeviceFile : public ::testing::Test {
 protected:
  std::string PathOf(const char* name) const { return QDir(folder.path()).filePath(name).toStdString(); }
  // WriteOnly truncates, so the cases can reuse one file name without bytes of a longer case
  // surviving. The destructor closes the file before the caller reads it.
  std::string WriteRaw(const std::string& bytes) const {
    const std::string path = PathOf("outputpathdevices.json");
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
  }
  static std::string ReadRaw(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll().toStdString();
  }
  // A successful read gives "<no error>", so a missing throw shows up as a plain text mismatch. An
  // exception of another type is not caught here and fails the test.
  static std::string ErrorOf(const std::string& path) {
    try {
      Controller::ReadOutputPathDevices(path);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "<no error>";
  }

  QTemporaryDir folder;
};

TEST_F(DeviceFile, everyDefectGivesItsOwnTextAndNoMap) {
  const std::string missing = PathOf("absent.json");
  EXPECT_EQ(ErrorOf(missing), "The Output path config file " + missing + " does not exist.");

  // Texts are compared whole, doubled spaces and parser numbers included. An element without an id
  // is named by the one before it: "after the outputpath with id X1", or "first outputpath found"
  // at the start. An id that is present but empty passes the id check yet gives nothing to name,
  // so its missing hwid is reported as the first one's too.
  const struct {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"empty file", "", "The output path config file has a parse error: 1 The document is empty."},
      {"byte-order mark", "\xEF\xBB\xBF{\"outputpaths\":[]}",
       "The output path config file has a parse error: 3 Invalid value."},
      {"trailing comma", "{\"outputpaths\":[],}",
       "The output path config file has a parse error: 4 Missing a name for object member."},
      {"no outputpaths", "{\"paths\":[]}",
       "The output path config file does not contain a field called \"outputpaths\" and cannot be read."},
      {"first without id", "{\"outputpaths\":[{\"hwid\":\"x\"}]}",
       "The first outputpath found  does not have an id. Failing."},
      {"second without id", "{\"outputpaths\":[{\"id\":\"X1\",\"hwid\":\"a\"},{\"hwid\":\"b\"}]}",
       "The outputpath after the outputpath with id X1  does not have an id. Failing."},
      {"empty id without hwid", "{\"outputpaths\":[{\"id\":\"\"}]}",
       "The first outputpath found  does not have a hwid. Failing."},
      {"id without hwid", "{\"outputpaths\":[{\"id\":\"P\"}]}",
       "The outputpath with id P  does not have a hwid. Failing."},
      // Wrong JSON types: the reader's own text, never a read of the wrong type.
      {"root an array", "[1,2]", "The output path config file has an invalid structure: the root is not an object."},
      {"outputpaths an object", "{\"outputpaths\":{\"id\":\"P\"}}",
       "The output path config file has an invalid structure: \"outputpaths\" is not an array."},
      {"element a string", "{\"outputpaths\":[\"P\"]}",
       "The output path config file has an invalid structure: an element of \"outputpaths\" is not an object."},
      {"id a number", "{\"outputpaths\":[{\"id\":7,\"hwid\":\"a\"}]}",
       "The output path config file has an invalid structure: an \"id\" is not a string."},
      {"hwid null", "{\"outputpaths\":[{\"id\":\"P\",\"hwid\":null}]}",
       "The output path config file has an invalid structure: the \"hwid\" of the outputpath with id P is not a "
       "string."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf(WriteRaw(c.bytes)), c.text);
  }
}

// 200,000 levels (400 KB) once overflowed the stack: now the reader's own texts.
TEST_F(DeviceFile, aFileNestedTwoHundredThousandDeepGivesItsTextInsteadOfExhaustingTheStack) {
  // The first bracket opens the outputpaths array and the second is its first element, an array
  // where an object is due. Closed, the text is valid JSON and must get through the parser before
  // the structure check refuses it; unclosed, the parser itself refuses it.
  const std::string open(200000, '['), close(200000, ']');
  EXPECT_EQ(ErrorOf(WriteRaw("{\"outputpaths\":" + open + close + "}")),
            "The output path config file has an invalid structure: an element of \"outputpaths\" is not an object.");
  EXPECT_EQ(ErrorOf(WriteRaw("{\"outputpaths\":" + open)),
            "The output path config file has a parse error: 3 Invalid value.");
}

TEST_F(DeviceFile, readsAnyTextOfTheShapeAndTheLaterOfTwoIdsWins) {
  const std::string path = WriteRaw(
      "{ \"version\": 2, \"outputpaths\" : [\n"
      "  {\"id\": \"b\", \"hwid\": \"sink_one\", \"note\": 1},\n"
      "  {\"id\": \"a\", \"hwid\": \"\"},\n"
      "  {\"id\": \"b\", \"hwid\": \"sink_two\"}\n] }\n");
  // Unknown members such as version and note are skipped. Three elements give two entries, as the
  // second "b" replaces sink_one with sink_two.
  const PathMap read = Controller::ReadOutputPathDevices(path);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read.at("a"), CL::OutputPath("a", "", ""));
  EXPECT_EQ(read.at("b"), CL::OutputPath("b", "", "sink_two"));
  EXPECT_TRUE(Controller::ReadOutputPathDevices(WriteRaw("{\"outputpaths\":[]}")).empty());
}

TEST_F(DeviceFile, writesCompactBytesInIdOrderThatReadBackTheSame) {
  const std::string path = PathOf("outputpathdevices.json");
  ASSERT_TRUE(Controller::WriteOutputPathDevices(path, {}));
  EXPECT_EQ(ReadRaw(path), "{\"outputpaths\":[]}");

  PathMap paths;
  paths["zeta"] = CL::OutputPath("zeta", "Pit", "sink_z", "Z");
  paths["Alpha"] = CL::OutputPath("Alpha", "Balcony", "", "(default)");
  // Quote, backslash, tab and control byte 1 come out escaped, while the slash and the two UTF-8
  // bytes at the end are written as they are. The slash also ends the \x01 escape, which would
  // take in a following hex digit.
  paths["mid"] = CL::OutputPath("mid", "Wings", "quote\"back\\slash\ttab\x01/\xC3\xA9", "M");
  ASSERT_TRUE(Controller::WriteOutputPathDevices(path, paths));
  EXPECT_EQ(ReadRaw(path),
            "{\"outputpaths\":[{\"id\":\"Alpha\",\"hwid\":\"\"},"
            "{\"id\":\"mid\",\"hwid\":\"quote\\\"back\\\\slash\\ttab\\u0001/\xC3\xA9\"},"
            "{\"id\":\"zeta\",\"hwid\":\"sink_z\"}]}");

  const PathMap read = Controller::ReadOutputPathDevices(path);
  ASSERT_EQ(read.size(), paths.size());
  // Only device ids can be compared, as the file holds neither path names nor device names.
  for (const auto& [id, written] : paths) EXPECT_EQ(read.at(id).GetDeviceId(), written.GetDeviceId()) << id;
}

TEST_F(DeviceFile, aFileThatCannotBeWrittenThrowsAndLeavesNoPartialFile) {
  const std::string blocked = PathOf("outputpathdevices.json");
  // A directory at the target path cannot be replaced by a file, so the write fails whatever
  // rights the test runs with.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(blocked)));
  PathMap paths{{"p", CL::OutputPath("p", "Pit", "sink", "Sink")}};
  EXPECT_THROW(Controller::WriteOutputPathDevices(blocked, paths), std::runtime_error);
  EXPECT_TRUE(QFileInfo(QString::fromStdString(blocked)).isDir());
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 0) << "no temporary file is left behind";
}

}  // namespace
