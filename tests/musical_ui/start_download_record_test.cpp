// Which files the start-up fetches, whatever the service's clock says: a file is fetched
// when the service lists it otherwise than when this station last fetched it, or when the
// file here was changed since, and only then (the show folder's record of fetched files).
// An installation without that record yet judges by the times once and keeps the record
// from then on.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>

#include "start_download_fixture.h"

namespace {

using namespace start_download_test;

// Every file the service serves, its time set as a service clock `offsetSeconds` away from
// this machine's would have stamped it when it was written here.
void ShiftServedTimes(StartDownload& t, qint64 offsetSeconds) {
  QDirIterator it(t.served.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    const QDateTime written = QFileInfo(file).lastModified();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(written.addSecs(offsetSeconds), QFileDevice::FileModificationTime));
  }
}

// The same bytes with one letter of a song title changed: the same size, written on a
// service whose clock is `offsetSeconds` from this machine's.
void RetitleFirstSong(StartDownload& t, const char* name, qint64 offsetSeconds) {
  QByteArray bytes = ReadAll(t.Served(name));
  const qsizetype at = bytes.indexOf("\"Overture\"");
  ASSERT_GE(at, 0);
  bytes.replace(at, 10, "\"Overturn\"");
  const QDateTime before = QFileInfo(t.Served(name)).lastModified();
  WriteAll(t.Served(name), bytes);
  QFile file(t.Served(name));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Never the very second the earlier copy was stamped with.
  const QDateTime stamped = std::max(QDateTime::currentDateTime().addSecs(offsetSeconds), before.addSecs(2));
  ASSERT_TRUE(file.setFileTime(stamped, QFileDevice::FileModificationTime));
}

struct ClockCase {
  const char* name;
  qint64 serviceClockOffset;  // seconds the service's times lie from this machine's
  // What changes between the two starts, on the service or here; may be empty.
  std::function<void(StartDownload&)> between;
  bool firstStartFetches;
  bool secondStartFetches;
  const char* firstSongTitle;  // as the main window shows it after the second start
  const char* sameAsServed;    // a file that is the service's after the second start; may be ""
};
void PrintTo(const ClockCase& c, std::ostream* out) { *out << c.name; }

class StartDownloadWhateverTheClock : public StartDownload, public ::testing::WithParamInterface<ClockCase> {
 protected:
  int FileRequests() const {
    return installation->SessionState("records")["raw"].toString().count("\"path\": \"files/");
  }
  // Starts the program and lets it come to its main window; true when it fetched files.
  bool StartAndOpen() {
    launcher.reset();
    const int before = FileRequests();
    Start();
    const bool downloaded = DownloadWindow() != nullptr;
    EXPECT_TRUE(WaitForMainWindow(120000));
    if (downloaded) {
      EXPECT_TRUE(WaitFor([&] { return VisibleWindowWithTitle("Files Were Updated") != nullptr; }, 20000));
    } else {
      QTest::qWait(200);
      EXPECT_EQ(VisibleWindowWithTitle("Files Were Updated"), nullptr);
      EXPECT_TRUE(launcher->UpdateNotice().isEmpty());
      EXPECT_EQ(FileRequests(), before) << "no file was asked for";
    }
    EXPECT_EQ(VisibleWindowWithTitle("Error"), nullptr);
    return downloaded;
  }
};

TEST_P(StartDownloadWhateverTheClock, fetchesAFileWhenItChangedAndOnlyThen) {
  const ClockCase& c = GetParam();
  ShiftServedTimes(*this, c.serviceClockOffset);
  if (HasFatalFailure()) return;
  {
    SCOPED_TRACE("first start");
    EXPECT_EQ(StartAndOpen(), c.firstStartFetches);
  }
  if (c.between) c.between(*this);
  if (HasFatalFailure()) return;
  {
    SCOPED_TRACE("second start");
    EXPECT_EQ(StartAndOpen(), c.secondStartFetches);
    auto* window = qobject_cast<QQuickWindow*>(launcher->GetMainController()->GetQmlObject());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(WaitFor([&] { return window->property("songTitle").toString() == c.firstSongTitle; }, 10000))
        << window->property("songTitle").toString().toStdString();
    if (*c.sameAsServed) EXPECT_EQ(ReadAll(Local(c.sameAsServed)), ReadAll(Served(c.sameAsServed)));
  }
  {
    SCOPED_TRACE("third start");
    EXPECT_FALSE(StartAndOpen()) << "nothing changed since";
  }
  EXPECT_TRUE(TemporaryFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartDownloadWhateverTheClock,
    ::testing::Values(
        // With no record yet the times say every file is newer there: fetched once, and
        // never again while nothing changes.
        ClockCase{"serviceClockAnHourAhead", 3600, {}, true, false, "Overture", ""},
        // A change at the same size, stamped before the copy here was written.
        ClockCase{"serviceClockAnHourBehindHidesNoChange", -3600,
                  [](StartDownload& t) { RetitleFirstSong(t, kShowData, -3600); }, false, true, "Overturn", kShowData},
        // The service's clock ahead, and its show data changed at the same size since the
        // first start fetched it.
        ClockCase{"serviceClockAheadThenAChange", 3600,
                  [](StartDownload& t) { RetitleFirstSong(t, kShowData, 3600); },
                  true, true, "Overturn", kShowData},
        // A file here changed by hand at the same size, after its time: repaired.
        ClockCase{"aLocalFileChangedByHand", -3600,
                  [](StartDownload& t) {
                    QByteArray bytes = ReadAll(t.Local(kScore));
                    bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 0x55);
                    WriteAll(t.Local(kScore), bytes);
                  },
                  false, true, "Overture", kScore}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

}  // namespace
