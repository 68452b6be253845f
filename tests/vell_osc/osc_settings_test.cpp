#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "osc_settings.h"

using vell::osc::OscSettings;

namespace {

std::string WriteText(const QTemporaryDir& dir, const QByteArray& text) {
  const QString path = dir.filePath("osc_settings.vell");
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
  return path.toStdString();
}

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
  EXPECT_EQ(ReadText(path).toStdString(),
            "{\n"
            "    \"oscEnabled\": true,\n"
            "    \"oscListenPort\": 55037,\n"
            "    \"version\": \"1.0\"\n"
            "}\n");
}

TEST(OscSettingsFile, readingAppliesOnlyVersionOneFilesAndWrongValuesBecomeFalseAndZero) {
  struct Case {
    const char* name;
    QByteArray text;
    bool enabled;
    int port;
  } cases[] = {
      {"full file", R"({"version":"1.0","oscEnabled":false,"oscListenPort":9000})", false, 9000},
      {"version only", R"({"version":"1.0"})", false, 0},
      {"numeric version", R"({"version":1.0,"oscEnabled":false,"oscListenPort":9000})", true, 1234},
      {"other version", R"({"version":"2.0","oscEnabled":false,"oscListenPort":9000})", true, 1234},
      {"port as text", R"({"version":"1.0","oscEnabled":true,"oscListenPort":"55037"})", true, 0},
      {"port with fraction", R"({"version":"1.0","oscEnabled":true,"oscListenPort":55037.5})", true, 0},
      {"port beyond int", R"({"version":"1.0","oscEnabled":true,"oscListenPort":3000000000})", true, 0},
      {"port beyond 16 bits", R"({"version":"1.0","oscEnabled":true,"oscListenPort":70000})", true, 70000},
      {"enabled as text", R"({"version":"1.0","oscEnabled":"true","oscListenPort":1})", false, 1},
      {"not json", "{ this is not json", true, 1234},
      {"array", R"(["version","1.0"])", true, 1234},
      {"empty file", "", true, 1234},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    OscSettings settings(true, 1234);
    settings.Read(WriteText(dir, c.text));
    EXPECT_EQ(settings.enabled, c.enabled) << c.name;
    EXPECT_EQ(settings.listenPort, c.port) << c.name;
  }
}

TEST(OscSettingsFile, aMissingFileKeepsTheValues) {
  QTemporaryDir dir;
  OscSettings settings(false, 4321);
  settings.Read(dir.filePath("absent.vell").toStdString());
  EXPECT_EQ(settings, OscSettings(false, 4321));
}

TEST(OscSettingsFile, valuesSurviveAWriteAndReadIncludingPortsBeyondSixteenBits) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("osc_settings.vell").toStdString();
  ASSERT_TRUE(OscSettings(false, 70000).Write(path));
  OscSettings read;
  read.Read(path);
  EXPECT_EQ(read, OscSettings(false, 70000));
}

TEST(OscSettingsFile, savingIntoADeletedDataFolderRecreatesIt) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("product/data");
  const std::string path = (folder + "/osc_settings.vell").toStdString();
  ASSERT_FALSE(QDir(folder).exists());
  ASSERT_TRUE(OscSettings(true, 9001).Write(path));
  OscSettings read(false, 0);
  read.Read(path);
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
  std::string reason;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(OscSettings(false, 1).Write(blocked, &reason));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(reason.find("Failed to save osc settings to " + blocked + ": "), std::string::npos) << reason;
  EXPECT_EQ(err, reason + "\n");

  // A file in place of the folder: the folder cannot be made, the write fails.
  const std::string underFile = path + "/nested/osc_settings.vell";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(OscSettings(false, 1).Write(underFile, &reason));
  const std::string err2 = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err2.rfind("Failed to create path for saving osc settings.\n", 0), 0u) << err2;
  EXPECT_EQ(ReadText(path), before);
}
