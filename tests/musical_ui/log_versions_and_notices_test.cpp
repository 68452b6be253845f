// Edit-log version files of a show folder, the start-up's update notice and how much of a
// long notice of the loaded show is shown.

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "update_notice.h"
#include "log_version_files.h"
#include "show_manager.h"

namespace {

using vell::qt::LogFileVersion;

// Makes missing parent folders first, since opening a file for writing does not create them. The
// temporary stream closes at the end of its statement, so the file is complete on return; an
// existing file is overwritten.
void Touch(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "log";
}

// An empty version means that the name must not be read as a log version.
struct NameCase {
  const char* fileName;
  std::optional<LogFileVersion> version;
};

// The version is what follows the last dash, so dashes within the show's name do no harm. Both
// numbers and the exact .logdata ending are required, and 256 shows that the major number must not
// be cut to a byte.
TEST(LogVersionFiles, eachFileNameGivesItsOwnVersionExactly) {
  const std::vector<NameCase> cases = {
      {"Finale-3.7.logdata", LogFileVersion{3, 7}},
      {"Show-Name-with-dashes-12.0.logdata", LogFileVersion{12, 0}},
      {"Show-0.1.logdata", LogFileVersion{0, 1}},
      {"Show-256.3.logdata", LogFileVersion{256, 3}},
      {"NoDash3.7.logdata", std::nullopt},
      {"Show-3.logdata", std::nullopt},
      {"Show-3.x.logdata", std::nullopt},
      {"Show-3.7.logdata.bak", std::nullopt},
      {"Show-3.7.txt", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    EXPECT_EQ(vell::qt::LogVersionOfFileName(c.fileName), c.version);
  }
}

TEST(LogVersionFiles, newestVersionIsTheHighestMajorThenMinorAndIgnoresTheFolderName) {
  QTemporaryDir dir;
  // A folder name with a dash and digits must not lend a version to anything.
  const std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "Show-99.9";
  // Minor numbers compare as whole numbers: 3.12 is newer than 3.7, although it sorts lower as
  // text or as a decimal. The major number decides first, so 2.40 loses to both.
  Touch(folder / "Show-3.7.logdata");
  Touch(folder / "Show-3.12.logdata");
  Touch(folder / "Show-2.40.logdata");
  Touch(folder / "notes.txt");
  Touch(folder / "Show.logdata");
  const auto newest = vell::qt::NewestLocalLogVersion(folder.string());
  ASSERT_TRUE(newest.has_value());
  EXPECT_EQ(*newest, (LogFileVersion{3, 12}));
}

// A FIFO named as a log is never opened, but its version is taken: no save may reuse the name.
TEST(LogVersionFiles, aFifoNamedAsALogCountsForTheNewestVersionButIsNeverChosen) {
  QTemporaryDir dir;
  const std::filesystem::path folder(dir.path().toStdString());
  Touch(folder / "Show-2.0.logdata");
  // Opening a FIFO for reading normally blocks until a writer appears, so code that opened this
  // one could hang here instead of failing.
  ASSERT_EQ(::mkfifo((folder / "Show-3.0.logdata").c_str(), 0644), 0);
  // An empty optional compares unequal to a version, so this needs no separate check for a value.
  EXPECT_EQ(vell::qt::NewestLocalLogVersion(folder.string()), (LogFileVersion{3, 0}));
  EXPECT_EQ(vell::qt::LocalLogFileOfVersion(folder.string(), "3.0"), "");
}

TEST(LogVersionFiles, aFolderWithoutLogsHasNoVersion) {
  QTemporaryDir dir;
  Touch(std::filesystem::path(dir.path().toStdString()) / "Show.showdata");
  EXPECT_FALSE(vell::qt::NewestLocalLogVersion(dir.path().toStdString()).has_value());
}

// The name ending in 13.7.logdata also ends in 3.7.logdata, so a match on the ending alone could
// pick the wrong file. The result is the bare file name without its folder, and an empty string
// when no log has that version.
TEST(LogVersionFiles, choosingVersionThreeSevenNeverPicksThirteenSeven) {
  QTemporaryDir dir;
  const std::filesystem::path folder(dir.path().toStdString());
  Touch(folder / "Show-13.7.logdata");
  Touch(folder / "Show-3.7.logdata");
  EXPECT_EQ(vell::qt::LocalLogFileOfVersion(folder.string(), "3.7"), "Show-3.7.logdata");
  EXPECT_EQ(vell::qt::LocalLogFileOfVersion(folder.string(), "13.7"), "Show-13.7.logdata");
  EXPECT_EQ(vell::qt::LocalLogFileOfVersion(folder.string(), "4.7"), "");
}

// Each planned file gives its type, then the major and minor version, of which only a LOG entry's
// numbers appear in the notice.
struct NoticeCase {
  const char* name;
  std::vector<vell::qt::PlannedFile> plan;
  const char* notice;
};

// The log sentence and the show files sentence are built from separate findings and joined when
// both apply. Several other files still yield one sentence, two logs yield one version, and an
// empty plan yields no notice.
TEST(UpdateNotice, namesWhatTheDownloadChanged) {
  const std::vector<NoticeCase> cases = {
      {"nothing", {}, ""},
      {"only a log", {{"LOG", 3, 7}}, "The event log has been updated to version 3.7."},
      {"log and score",
       {{"LOG", 3, 7}, {"SCORE", 0, 0}},
       "The event log has been updated to version 3.7 and the show files have been repaired or "
       "updated to the latest version."},
      {"only show files", {{"AUDIO", 0, 0}, {"SCORE", 0, 0}},
       "The show files have been repaired or updated to the latest version."},
      {"the last log counts", {{"LOG", 1, 2}, {"LOG", 4, 0}},
       "The event log has been updated to version 4.0."},
      {"type must be exactly LOG", {{"log", 1, 2}},
       "The show files have been repaired or updated to the latest version."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vell::qt::UpdateNoticeText(c.plan).toStdString(), c.notice);
  }
}

// n numbered lines, each ended by a line feed.
std::string Lines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST(NoticeText, aNoticeShowsItsFirst200LinesAndCountsTheRest) {
  const std::string cutNote = "... and %1 more. The whole list is written to the program's standard error.";
  auto cut = [&](int more) { return Lines(200) + QString::fromStdString(cutNote).arg(more).toStdString(); };
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"empty", "", ""},
      {"200 lines", Lines(200), Lines(200)},
      {"200 lines, the last without a line feed", Lines(199) + "line 200", Lines(199) + "line 200"},
      {"201 lines", Lines(201), cut(1)},
      {"201 lines, the last without a line feed", Lines(200) + "line 201", cut(1)},
      {"10,001 lines", Lines(10001), cut(9801)},
  };
  // A last line without a line feed still counts: 200 full lines plus an unended one leave 1 more,
  // just as 201 full lines do. Text of up to 200 lines comes back unchanged, and 10,001 lines
  // leave 9,801.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vell::ShowManager::NoticeTextShown(c.text), c.shown);
  }
}

}  // namespace
