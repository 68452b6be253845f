// The program started as a user starts it (see driven_program.h) on a show whose
// current song is long: the window opens and takes a desk's OSC as soon as on the
// demo show as it stands, while the song's audio is still being read, and the
// song's audio is held once, never twice, on its way in.

#include <gtest/gtest.h>

#include <QUdpSocket>

#include <iostream>

#include "../support/long_song.h"
#include "driven_program.h"

using namespace driven_program;

namespace {

constexpr int kMinutes = 30;
// 48 kHz, stereo, 16 bits.
constexpr double kDecodedKiB = kMinutes * 60.0 * 48000 * 2 * 2 / 1024;

double StatusKiB(const char* field) {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble();
  return -1;
}

// ---- the script, inside the program's process -------------------------------

const std::map<std::string, Script> scripts = {
    {"start",
     [] {
       QQuickWindow* window = MainWindow();
       if (!window && !WaitFor([&] { return (window = MainWindow()) != nullptr; }, 60000)) return;
       // A desk's command as soon as the window is there: the volume a step down.
       const QVariant volume = window->property("volumeLevelPercent");
       QByteArray datagram("/vell/volumedown");
       datagram.append(4 - datagram.size() % 4, '\0');
       datagram.append(",\0\0\0", 4);
       QUdpSocket sender;
       sender.writeDatagram(datagram, QHostAddress::LocalHost, quint16(qEnvironmentVariableIntValue("VELL_OSC_PORT")));
       if (WaitFor([&] { return window->property("volumeLevelPercent") != volume; }, 60000))
         facts.Set("oscTakenMs", static_cast<double>(sinceStart.elapsed()));
       facts.Set("residentAtOscKiB", StatusKiB("VmRSS:"));
       OpenedShow();
       facts.Set("heard", PlayAndHear(window));
       // The song's audio in whole: the resident memory stops growing.
       double resident = StatusKiB("VmRSS:");
       for (int i = 0; i < 120; ++i) {
         QTest::qWait(500);
         const double now = StatusKiB("VmRSS:");
         if (now < resident + 2048) break;
         resident = now;
       }
       facts.Set("settledResidentKiB", StatusKiB("VmRSS:"));
       facts.Set("peakResidentKiB", StatusKiB("VmHWM:"));
       CloseMainWindow(window);
     }},
};

// ---- the test ----------------------------------------------------------------

class LongFirstSongStart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { templateInstall = new Installation(); }
  static void TearDownTestSuite() {
    delete templateInstall;
    templateInstall = nullptr;
  }
  ProgramRun Start(const std::function<void(const QString& show)>& change) {
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 port = probe.localPort();
    probe.close();
    return RunDriven(
        *templateInstall,
        [&](const QString& show, const QString& data) {
          change(show);
          vell::osc::OscSettings(true, port).Write(QDir(data).filePath("osc_settings.vell").toStdString());
        },
        "start", {"VELL_OSC_PORT=" + QString::number(port)});
  }
  static Installation* templateInstall;
};
Installation* LongFirstSongStart::templateInstall = nullptr;

double Ms(const ProgramRun& run, const char* key) { return run.facts[key].toDouble(-1); }

TEST_F(LongFirstSongStart, opensItsWindowAndTakesOscWhileTheSongLoadsAndHoldsItsAudioOnce) {
  const ProgramRun reference = Start([](const QString&) {});
  const ProgramRun longSong = Start([](const QString& show) { vell_test::MakeSongLong(show, 0, kMinutes); });
  for (const ProgramRun* run : {&reference, &longSong}) {
    EXPECT_EQ(run->exitCode, 0) << run->standardError.right(3000).toStdString();
    ASSERT_GT(Ms(*run, "firstFrameMs"), 0) << "no first frame";
    ASSERT_GT(Ms(*run, "oscTakenMs"), 0) << "the volume command was never taken";
    if (!vell_audio_test::TestSink().empty()) EXPECT_TRUE(run->facts["heard"].toBool()) << "Play was not heard";
  }
  std::cout << "first frame " << Ms(longSong, "firstFrameMs") << " ms (the demo show: "
            << Ms(reference, "firstFrameMs") << " ms), OSC taken " << Ms(longSong, "oscTakenMs") << " ms ("
            << Ms(reference, "oscTakenMs") << " ms); resident when it was taken "
            << longSong.facts["residentAtOscKiB"].toDouble() / 1024 << " MiB, once the song was in "
            << longSong.facts["settledResidentKiB"].toDouble() / 1024 << " MiB, peak "
            << longSong.facts["peakResidentKiB"].toDouble() / 1024 << " MiB ("
            << reference.facts["peakResidentKiB"].toDouble() / 1024 << " MiB)" << std::endl;
  EXPECT_LT(Ms(longSong, "firstFrameMs"), Ms(reference, "firstFrameMs") + 1000)
      << "the window opened late on the long song";
  EXPECT_LT(Ms(longSong, "oscTakenMs"), Ms(reference, "oscTakenMs") + 1000) << "OSC was taken late";
  // Most of the song's audio came in after the window took the command.
  EXPECT_GT(longSong.facts["settledResidentKiB"].toDouble() - longSong.facts["residentAtOscKiB"].toDouble(),
            0.5 * kDecodedKiB)
      << "the song was read whole before the window answered";
  // Its audio once, and a few blocks: never twice.
  EXPECT_LT(longSong.facts["peakResidentKiB"].toDouble() - reference.facts["peakResidentKiB"].toDouble(),
            1.25 * kDecodedKiB)
      << "peak resident memory in KiB; the song's audio takes " << kDecodedKiB;
}

}  // namespace

int main(int argc, char** argv) { return DrivenTestMain(argc, argv, scripts); }
