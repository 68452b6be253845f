// The event-log manager's controller over a real show folder, in a real engine:
// what the local list shows, its dates, and which copies pruning keeps.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "changelog_manager_controller.h"
#include "qml_window.h"
#include "../support/stderr_capture.h"
#include "vell/current_show.h"

using namespace shell_test;

namespace {

// The bytes depend on the three arguments alone, so the same arguments make equal copies and a
// changed updateTime makes differing ones. The event text holds an escaped quote followed by
// closing brackets, which a reader has to take as part of the string and not as the end of the
// log.
QByteArray LogBytes(int major, int minor, long long updateTime) {
  return QString(R"({"format": "vell-logdata", "formatVersion": [1, 0], "logVersion": [%1, %2], )"
                 R"("updateTime": %3, "networks": [], "outputPaths": [], "songs": [{"number": "1", )"
                 R"("attacca": 0, "events": [{"code": "E", "id": "m", "start": 0, "text": "a \"}]\" b"}]}]})")
      .arg(major)
      .arg(minor)
      .arg(updateTime)
      .toUtf8();
}

class ChangelogManager : public ::testing::Test {
 protected:
  // The folder is still empty here. A test writes its files afterwards and then calls the manager
  // itself, so what is on disk at that call is what the test checks.
  void SetUp() override {
    PrepareEngine(engine);
    auto show = std::make_shared<CurrentShow>();
    show->show_folder = folder.path().toStdString();
    manager = std::make_unique<vell::qt::ChangelogManagerController>(&engine, show, "arbor_deck", nullptr);
    ASSERT_NE(manager->GetQmlObject(), nullptr);
  }

  // A modifiedSecs of 0 leaves the time of the write in place. A failed ASSERT returns from this
  // helper, not from the calling test.
  void Write(const QString& name, const QByteArray& bytes, qint64 modifiedSecs = 0) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.flush();  // or closing would stamp the time of the write
    if (modifiedSecs) {
      ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(modifiedSecs), QFileDevice::FileModificationTime));
    }
  }
  // Reads the rows in the order the list shows them, so a comparison with the result checks the
  // sorting as well as the contents.
  std::vector<std::string> LocalVersions() {
    std::vector<std::string> versions;
    for (int row = 0; row < manager->LocalList()->rowCount(); ++row)
      versions.push_back(manager->LocalList()->VersionText(row).toStdString());
    return versions;
  }

  // Members are destroyed in reverse order: the manager goes before the engine it was given, and
  // the folder is removed last.
  QTemporaryDir folder;
  QQmlApplicationEngine engine;
  std::unique_ptr<vell::qt::ChangelogManagerController> manager;
};

TEST_F(ChangelogManager, theLocalListIsSortedListsEqualLogsOnceAndSkipsUnreadableOnes) {
  Write("Show-1.2.logdata", LogBytes(1, 2, 100));
  Write("Show-1.0.logdata", LogBytes(1, 0, 50));
  Write("Copy-1.0.logdata", LogBytes(1, 0, 50));   // equal record: one row
  Write("notes.logdata", LogBytes(0, 5, 10));      // no version key in its name, still listed
  Write("Broken-3.0.logdata", "not an edit log");  // skipped, with a line on standard error
  // The name ends in .bak, not .logdata. If it were taken, 9.0 would appear as the last row.
  Write("Show-9.0.logdata.bak", LogBytes(9, 0, 1));
  StderrCapture errors;
  manager->RefreshLocalLogs();
  // Six files give three rows: the two 1.0 logs are equal, Broken does not read and the .bak file
  // is passed over. The order is by version, although 1.2 was written first.
  EXPECT_EQ(LocalVersions(), (std::vector<std::string>{"0.5", "1.0", "1.2"}));
  EXPECT_NE(errors.Text().find("Broken-3.0.logdata"), std::string::npos) << errors.Text();
}

TEST_F(ChangelogManager, anEmptyFolderGivesAnEmptyListAndLoadSelectedStaysOff) {
  manager->OpenWindow();
  EXPECT_TRUE(LocalVersions().empty());
  EXPECT_EQ(manager->ServerList()->rowCount(), 0);
  EXPECT_FALSE(Child(manager->GetQmlObject(), "loadSelectedButton")->property("enabled").toBool());
}

// 1666893600 is 18:00 UTC on 27 October 2022. POSIX zone strings count westwards, so XYZ-2 is two
// hours ahead (08:00 PM) and XYZ+11 eleven hours behind (07:00 AM).
TEST_F(ChangelogManager, datesAreEnglishLocalTimeOnATwelveHourClock) {
  const QByteArray previous = qgetenv("TZ");
  const struct {
    const char* zone;
    const char* text;
  } zones[] = {{"UTC0", "Oct 27 2022 06:00 PM"}, {"XYZ-2", "Oct 27 2022 08:00 PM"}, {"XYZ+11", "Oct 27 2022 07:00 AM"}};
  Write("Show-1.0.logdata", LogBytes(1, 0, 1666893600));
  manager->RefreshLocalLogs();
  for (const auto& zone : zones) {
    SCOPED_TRACE(zone.zone);
    qputenv("TZ", zone.zone);
    // The C library takes up the changed TZ here. The list is not refreshed between zones, so the
    // text has to follow the zone in force when it is asked for.
    tzset();
    EXPECT_EQ(manager->LocalList()->ModifiedText(0), zone.text);
  }
  if (previous.isEmpty()) qunsetenv("TZ"); else qputenv("TZ", previous);
  tzset();
}

struct PruneCase {
  // Also the suffix of the generated test's name, so it may hold only letters, digits and
  // underscores.
  const char* name;
  std::vector<std::pair<const char*, qint64>> files;  // name, modification time
  std::vector<std::string> kept;                      // sorted; empty entries: "either"
  // Counts every file left in the folder, copies kept aside included: one kept and one renamed
  // make 2.
  int keptCount;
  bool differ = false;                 // the copies hold different logs (else equal bytes)
  std::vector<std::string> keptAside;  // the older copies renamed, not deleted
};
// GoogleTest finds this by argument lookup and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const PruneCase& c, std::ostream* out) { *out << c.name; }

class Pruning : public ChangelogManager, public ::testing::WithParamInterface<PruneCase> {};

TEST_P(Pruning, keepsTheLatestWrittenFileOfEachVersionKeyAndNeverDeletesOtherEdits) {
  const PruneCase& c = GetParam();
  // With differ set, each file's modification time is also its updateTime, so its contents tell
  // later which file a renamed copy came from.
  for (const auto& [name, time] : c.files) Write(name, LogBytes(2, 1, c.differ ? time : 100), time);
  const std::vector<CL::KeptAside> keptAside = manager->RemoveOutdatedLocalLogs();
  const QStringList left = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(left.size(), c.keptCount) << left.join(",").toStdString();
  for (const std::string& name : c.kept) EXPECT_TRUE(left.contains(QString::fromStdString(name))) << name;
  std::vector<std::string> names;
  for (const CL::KeptAside& file : keptAside) {
    names.push_back(file.fileName);
    ASSERT_TRUE(left.contains(QString::fromStdString(file.keptAs))) << file.keptAs;
    QFile copy(folder.filePath(QString::fromStdString(file.keptAs)));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    for (const auto& [name, time] : c.files)
      if (file.fileName == name) EXPECT_EQ(copy.readAll(), LogBytes(2, 1, time)) << "the copy keeps its edits";
  }
  // Equal copies must be reported as nothing kept aside; an older copy with other contents must be
  // reported under its former name.
  EXPECT_EQ(names, c.keptAside);
}

// A FIFO named like a log would block the list's read and must not be pruned.
TEST_F(ChangelogManager, aFifoNamedLikeALogIsNeitherOpenedNorPruned) {
  Write("Show-2.1.logdata", LogBytes(2, 1, 100), 2000);
  // It shares the version key 2.1 with the regular file, so by name alone it would count as a
  // second copy of that version.
  ASSERT_EQ(::mkfifo(folder.filePath("Other-2.1.logdata").toLocal8Bit().constData(), 0644), 0);
  manager->RefreshLocalLogs();
  EXPECT_EQ(LocalVersions(), std::vector<std::string>{"2.1"});
  manager->RemoveOutdatedLocalLogs();
  EXPECT_TRUE(std::filesystem::is_fifo(folder.filePath("Other-2.1.logdata").toStdString()));
  EXPECT_TRUE(QFileInfo::exists(folder.filePath("Show-2.1.logdata")));
}

// The first two cases swap the times between the same names, so name order cannot decide. In
// otherKeysAndNoDash all four files hold the same 2.1 log and still stay, so the key comes from
// the file name, and names without a dash are not copies of each other.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pruning,
    ::testing::Values(
        PruneCase{"earlierFirst", {{"A-2.1.logdata", 1000}, {"B-2.1.logdata", 2000}}, {"B-2.1.logdata"}, 1},
        PruneCase{"laterFirst", {{"A-2.1.logdata", 2000}, {"B-2.1.logdata", 1000}}, {"A-2.1.logdata"}, 1},
        PruneCase{"sameSecond", {{"A-2.1.logdata", 1000}, {"B-2.1.logdata", 1000}}, {}, 1},
        PruneCase{"otherKeysAndNoDash",
                  {{"A-2.1.logdata", 1000}, {"A-2.2.logdata", 500}, {"notes.logdata", 1}, {"more.logdata", 2}},
                  {"A-2.1.logdata", "A-2.2.logdata", "notes.logdata", "more.logdata"},
                  4},
        PruneCase{"aDifferentOlderCopyIsKeptAside",
                  {{"A-2.1.logdata", 1000}, {"B-2.1.logdata", 2000}},
                  {"B-2.1.logdata"},
                  2,
                  true,
                  {"A-2.1.logdata"}}),
    [](const ::testing::TestParamInfo<PruneCase>& info) { return std::string(info.param.name); });

}  // namespace
