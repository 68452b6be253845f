/*
 * Checks OscSettings against real files in temporary folders: the text Write() leaves on disk,
 * what Read() takes from it, and how both report failure. Read() keeps the values it can use, puts
 * defaults in place of the rest and returns a fault text, which is empty when the file was used as
 * it stands. Write() returns whether it succeeded and can hand back a reason. Where a test reads
 * into an object, it mostly starts from values unlike the expected ones, so that a field left
 * untouched shows up.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "osc_settings.h"

using vell::osc::OscSettings;

namespace {

// Uses EXPECT because ASSERT needs a function that returns void. Truncation lets the table test
// reuse one path, and the file is closed on return, so the text is on disk before Read() opens it.
std::string WriteText(const QTemporaryDir& dir, const QByteArray& text) {
  const QString path = dir.filePath("osc_settings.vell");
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
  return path.toStdString();
}

// If the file cannot be opened, the failure is recorded and the caller gets an empty array.
QByteArray ReadText(const std::string& path) {
  QFile file(QString::fromStdString(path));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

}  // namespace

TEST(OscSettingsFile, defaultsAreWrittenInIndentedSortedForm) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("osc_settings.vell").toStdString();
  ASSERT_TRUE(OscSettings().Write(path));
  // Compared byte for byte, so the four-space indent and the final line end are part of the format
  // being held. The version is a string and the port a number, the forms that Read() asks for.
  EXPECT_EQ(ReadText(path).toStdString(),
            "{\n"
            "    \"oscEnabled\": true,\n"
            "    \"oscListenPort\": 55037,\n"
            "    \"version\": \"1.0\"\n"
            "}\n");
}

// What cannot be used falls back to the default (on, 55037) and is named with the value
// found; the file itself stays as it is.
TEST(OscSettingsFile, whatCannotBeUsedFallsBackToTheDefaultAndIsNamedWithTheValueFound) {
  // An unusable version discards the whole file: version "2.0" comes with false and 9000, yet true
  // and 55037 are expected. A bad field resets just itself: "yes" beside 9000 keeps 9000, and
  // false beside the port [1] keeps false.
  struct Case {
    const char* name;
    QByteArray text;
    bool enabled;
    int port;
    const char* fault;  // "" when the file is used as it stands
  } cases[] = {
      {"full file", R"({"version":"1.0","oscEnabled":false,"oscListenPort":9000})", false, 9000, ""},
      {"highest port", R"({"version":"1.0","oscEnabled":true,"oscListenPort":65535})", true, 65535, ""},
      {"version only", R"({"version":"1.0"})", true, 55037,
       R"("oscEnabled" is missing; "oscListenPort" is missing)"},
      {"numeric version", R"({"version":1.0,"oscEnabled":false,"oscListenPort":9000})", true, 55037,
       R"("version" is 1.0, not "1.0")"},
      {"other version", R"({"version":"2.0","oscEnabled":false,"oscListenPort":9000})", true, 55037,
       R"("version" is "2.0", not "1.0")"},
      {"no version", R"({"oscEnabled":false,"oscListenPort":9000})", true, 55037, R"("version" is missing)"},
      {"port as text", R"({"version":"1.0","oscEnabled":true,"oscListenPort":"55037"})", true, 55037,
       R"("oscListenPort" is "55037", not a port from 1 to 65535)"},
      {"port with fraction", R"({"version":"1.0","oscEnabled":true,"oscListenPort":9000.5})", true, 55037,
       R"("oscListenPort" is 9000.5, not a port from 1 to 65535)"},
      {"port beyond int", R"({"version":"1.0","oscEnabled":true,"oscListenPort":3000000000})", true, 55037,
       R"("oscListenPort" is 3000000000, not a port from 1 to 65535)"},
      {"port beyond 16 bits", R"({"version":"1.0","oscEnabled":true,"oscListenPort":70000})", true, 55037,
       R"("oscListenPort" is 70000, not a port from 1 to 65535)"},
      {"negative port", R"({"version":"1.0","oscEnabled":true,"oscListenPort":-5})", true, 55037,
       R"("oscListenPort" is -5, not a port from 1 to 65535)"},
      {"port zero", R"({"version":"1.0","oscEnabled":true,"oscListenPort":0})", true, 55037,
       R"("oscListenPort" is 0, not a port from 1 to 65535)"},
      {"enabled as text", R"({"version":"1.0","oscEnabled":"yes","oscListenPort":9000})", true, 9000,
       R"("oscEnabled" is "yes", not true or false)"},
      {"off with a bad port", R"({"version":"1.0","oscEnabled":false,"oscListenPort":[1]})", false, 55037,
       R"("oscListenPort" is a list, not a port from 1 to 65535)"},
      {"not json", "{ this is not json", true, 55037, "the file is not valid JSON (Missing a name for object member. at byte 2)"},
      {"array", R"(["version","1.0"])", true, 55037, "the file does not hold one object"},
      {"empty file", "", true, 55037, "the file is not valid JSON (The document is empty. at byte 0)"},
      {"long text", R"({"version":"1.0","oscEnabled":"0123456789012345678901234567890123456789xyz","oscListenPort":9000})",
       true, 9000, R"("oscEnabled" is "012345678901234567890123456789012345678..., not true or false)"},
  };
  // In the last case the quoted value is cut after 40 characters, the opening quote and 39 digits,
  // followed by three dots. That is why the expected text has no closing quote.
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects port 1234, so a Read() that returned early without setting the port would be
    // noticed.
    OscSettings settings(false, 1234);
    const std::string path = WriteText(dir, c.text);
    EXPECT_EQ(settings.Read(path), c.fault);
    EXPECT_EQ(settings.enabled, c.enabled);
    EXPECT_EQ(settings.listenPort, c.port);
    EXPECT_EQ(ReadText(path), c.text) << "reading never rewrites the file";
  }
}

TEST(OscSettingsFile, aNestedFileIsRefusedWithoutExhaustingTheStack) {
  QTemporaryDir dir;
  // 300,000 lists inside one another. Code that calls itself once per level, whether to parse the
  // value or to free it, could run out of stack here.
  const QByteArray deep = "{\"version\":" + QByteArray(300000, '[') + QByteArray(300000, ']') + "}";
  OscSettings settings(false, 1234);
  EXPECT_EQ(settings.Read(WriteText(dir, deep)), R"("version" is a list, not "1.0")");
  // The list sits in the version field, so the whole file is refused and both starting values give
  // way to defaults.
  EXPECT_EQ(settings, OscSettings());
}

TEST(OscSettingsFile, aMissingFileGivesTheDefaultAndSaysItCannotBeRead) {
  QTemporaryDir dir;
  OscSettings settings(false, 4321);
  EXPECT_EQ(settings.Read(dir.filePath("absent.vell").toStdString()), "the file cannot be read (No such file or directory)");
  // Spells the defaults out, so a change to what OscSettings() builds cannot hide here.
  EXPECT_EQ(settings, OscSettings(true, 55037));
}

// A port beyond 16 bits is written as given; reading it back refuses it instead of
// listening on its low 16 bits (4464).
TEST(OscSettingsFile, valuesSurviveAWriteAndReadAndAPortBeyondSixteenBitsReadsAsTheDefault) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("osc_settings.vell").toStdString();
  ASSERT_TRUE(OscSettings(false, 9001).Write(path));
  OscSettings read;
  EXPECT_EQ(read.Read(path), "");
  EXPECT_EQ(read, OscSettings(false, 9001));
  ASSERT_TRUE(OscSettings(false, 70000).Write(path));
  EXPECT_NE(read.Read(path), "");
  // The port is refused on its own, so the false written beside it survives.
  EXPECT_EQ(read, OscSettings(false, 55037));
}

TEST(OscSettingsFile, savingIntoADeletedDataFolderRecreatesIt) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("product/data");
  const std::string path = (folder + "/osc_settings.vell").toStdString();
  // Neither "product" nor "data" exists yet, so Write() has to make both levels before it can
  // create the file.
  ASSERT_FALSE(QDir(folder).exists());
  ASSERT_TRUE(OscSettings(true, 9001).Write(path));
  // Starts from false and 0, so both values must really come from the file.
  OscSettings read(false, 0);
  EXPECT_EQ(read.Read(path), "");
  EXPECT_EQ(read, OscSettings(true, 9001));
}

TEST(OscSettingsFile, aFailedWriteReturnsFalseWithTheReasonAndKeepsTheOldFile) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("osc_settings.vell").toStdString();
  ASSERT_TRUE(OscSettings(true, 9001).Write(path));
  const QByteArray before = ReadText(path);

  // A folder where the file should be cannot be replaced by a file.
  const std::string blocked = dir.filePath("blocked").toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(blocked)));
  // The reason is an optional output; the other calls to Write() in this file leave it out.
  std::string reason;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(OscSettings(false, 1).Write(blocked, &reason));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(reason.find("Failed to save osc settings to " + blocked + ": "), std::string::npos) << reason;
  // Standard error carries exactly the returned reason and a line end, so both ways of reporting
  // have to stay in step.
  EXPECT_EQ(err, reason + "\n");

  // A file in place of the folder: the folder cannot be made, the write fails.
  const std::string underFile = path + "/nested/osc_settings.vell";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(OscSettings(false, 1).Write(underFile, &reason));
  const std::string err2 = testing::internal::GetCapturedStderr();
  // rfind with position 0 tests for a prefix: the folder message comes first, and the report of
  // the failed write may follow it.
  EXPECT_EQ(err2.rfind("Failed to create path for saving osc settings.\n", 0), 0u) << err2;
  // The settings saved at the start must be intact although the second write used their file as a
  // folder.
  EXPECT_EQ(ReadText(path), before);
}
