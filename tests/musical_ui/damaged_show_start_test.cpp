// The program started as a user starts it, on a damaged show (see driven_program.h):
// the dialogs it shows, its exit status and the songs heard.

#include <gtest/gtest.h>

#include <QUdpSocket>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "../support/ogg_cut.h"
#include "../support/ogg_writer.h"
#include "driven_program.h"
#include "../support/score_archives.h"

using namespace driven_program;

namespace {

// ---- the scripts, inside the program's process ------------------------------

// The longest time the GUI thread went without turning its event loop, from now on, as a
// 10 ms timer sees it.
class StallWatch {
 public:
  // Each timeout records the time since the one before and restarts the clock. An idle loop gives
  // about 10 ms, while a handler that blocks for 3 seconds shows up as about 3000 at the next
  // timeout. The lambda holds this, so the object has to stay where it was made, on the GUI
  // thread.
  StallWatch() {
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, clock_.restart()); });
    timer_.start(10);
  }
  // Adds the time since the last timeout, so a stall that the timer has not yet had a chance to
  // see still counts.
  qint64 Longest() const { return std::max(longest_, clock_.elapsed()); }

 private:
  QElapsedTimer clock_;
  QTimer timer_;
  qint64 longest_ = 0;
};

// The most memory the process has held resident so far.
double PeakResidentKiB() {
  // VmHWM is the kernel's high-water mark and does not fall when memory is freed, so a reading
  // covers everything the process did before it. From a line such as "VmHWM:   123456 kB" the
  // label is cut off and the first word, 123456, is taken. The result is -1 when the file or the
  // line is not there.
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble();
  return -1;
}

// A row's state icon in the Playlist, as the operator sees it: "<icon file> | <tool tip>".
QString PlaylistState(QQuickWindow* window, const QString& songNumber) {
  auto* panel = window->property("editPanelControl").value<QObject*>();
  auto* view = panel ? qobject_cast<QQuickItem*>(panel->property("songListControl").value<QObject*>()) : nullptr;
  QQuickItem* icon = nullptr;
  // A std::function, so that the lambda can call itself. It walks the visual tree depth first,
  // through childItems, because a row made by a list view need not be a QObject child of the view.
  std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
    if (!item) return nullptr;
    if (item->objectName() == "songState_" + songNumber) return item;
    for (QQuickItem* child : item->childItems())
      if (QQuickItem* found = find(child)) return found;
    return nullptr;
  };
  // The search is repeated on each try, since the row may not exist yet. An icon that was found
  // but is still hidden after 5 seconds is reported all the same; "no icon" means that none was
  // found.
  WaitFor([&] { return (icon = find(view)) != nullptr && icon->isVisible(); }, 5000);
  if (!icon) return "no icon";
  return icon->property("source").toUrl().fileName() + " | " + icon->property("toolTipText").toString();
}

// A Damage names its script by the key used here. The scripts assert nothing: they record facts,
// and the test checks them after the run. The fact names are therefore a contract between both
// halves, and a fact that was not recorded reads as 0, false or an empty text.
const std::map<std::string, Script> scripts = {
    {"dialog",
     [] {
       // Any dialog will do, and its heading becomes the fact the test compares. Waiting for one
       // fixed title would turn a different dialog into a mere timeout.
       QString heading;
       WaitFor([&] {
         const QStringList headings = VisibleDialogHeadings();
         if (!headings.isEmpty()) heading = headings.front();
         return !heading.isEmpty();
       }, 60000);
       // Recorded while the dialog is still open, because the failed start ends the program once
       // the dialog is closed.
       facts.Set("mainWindow", MainWindow() != nullptr);
       ReadAndClose(heading, "dialog");
     }},
    {"first song unplayable",
     [] {
       QQuickWindow* window = OpenedShow();
       if (!window) return;
       facts.Set("errorsAtStart", PlaybackErrors());
       facts.Set("song1State", PlaylistState(window, "1"));
       facts.Set("song2State", PlaylistState(window, "2"));
       // The start has already reported this song once, so the Play is measured as a difference: 1
       // before and 2 after gives errorsOnPlay 1.
       const int before = PlaybackErrors();
       Press(window, "play");
       WaitFor([&] { return PlaybackErrors() > before; }, 5000);
       facts.Set("errorsOnPlay", PlaybackErrors() - before);
       facts.Set("playMessage", counter->lastMessage["Playback Error"]);
       Press(window, "nextSong");
       // Waits for the title to leave the first song, not for a certain next one, so that the fact
       // below shows which song came up.
       WaitFor([&] { return SongTitle(window) != "Overture"; }, 10000);
       facts.Set("afterNext", SongTitle(window));
       facts.Set("heard", PlayAndHear(window));
       // Read a second time, to show that stepping on and playing another song does not clear the
       // mark on song 1.
       facts.Set("song1StateAfterNext", PlaylistState(window, "1"));
       // Taken last, so that the peak includes the start, the refused Play and the playing of the
       // next song.
       facts.Set("peakResidentKiB", PeakResidentKiB());
       CloseMainWindow(window);
     }},
    {"first song damaged part-way",
     [] {
       QQuickWindow* window = OpenedShow();
       if (!window) return;
       facts.Set("song1State", PlaylistState(window, "1"));
       // Played from the start: the song sounds up to the damage, then stops and says why.
       const std::string sink = vell_audio_test::TestSink();
       QTemporaryDir folder;
       std::unique_ptr<vell_audio_test::SinkRecorder> recorder;
       // The recorder needs a test sink; without one heardRms is not recorded, and the test skips
       // that check under the same condition. It is declared after the folder, so it is destroyed
       // before the folder that holds its file is removed.
       if (!sink.empty())
         recorder = std::make_unique<vell_audio_test::SinkRecorder>(sink, folder.filePath("heard.raw").toStdString(), 48000, 2);
       const int before = PlaybackErrors();
       QElapsedTimer played;
       // The clock starts before the press, so the measured time includes the start of playback as
       // well as the audio heard up to the stop.
       played.start();
       Press(window, "play");
       WaitFor([&] { return PlaybackErrors() > before; }, 30000);
       facts.Set("secondsToTheStop", played.elapsed() / 1000.0);
       facts.Set("errorsOnPlay", PlaybackErrors() - before);
       facts.Set("playMessage", counter->lastMessage["Playback Error"]);
       if (recorder) {
         const std::vector<short> samples = recorder->Stop();
         // The squares are summed as doubles: a single full-scale 16-bit sample squared is already
         // about 1.07 billion, so an int would overflow after two of them. An empty recording
         // counts as 0 and is not divided by.
         double sum = 0;
         for (short sample : samples) sum += double(sample) * sample;
         facts.Set("heardRms", samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size())));
       }
       CloseMainWindow(window);
     }},
    {"song 3 unplayable",
     [] {
       QQuickWindow* window = OpenedShow();
       if (!window) return;
       Press(window, "nextSong");
       // Each press waits for the title it should bring, so the second press is made from song 2
       // and not while the first change is still under way.
       WaitFor([&] { return SongTitle(window) == "Opening Number"; }, 10000);
       Press(window, "nextSong");
       WaitFor([&] { return SongTitle(window) == "Ballad"; }, 10000);
       WaitFor([] { return PlaybackErrors() > 0; }, 5000);
       // Leaves time for a second report of the same fault to arrive, so that an error count of 1
       // means it was reported once and not merely that the count was read early.
       QTest::qWait(500);
       facts.Set("songAfterSecondNext", SongTitle(window));
       facts.Set("errors", PlaybackErrors());
       facts.Set("dialog.message", counter->lastMessage["Playback Error"]);
       ReadAndClose("Playback Error", "closed");
       Press(window, "nextSong");
       WaitFor([&] { return SongTitle(window) == "Scene Change"; }, 10000);
       facts.Set("songAfterThirdNext", SongTitle(window));
       facts.Set("heard", PlayAndHear(window));
       CloseMainWindow(window);
     }},
    {"osc play of unplayable",
     [] {
       QQuickWindow* window = OpenedShow();
       if (!window) return;
       // A remote cue asks for song 3 over the network, as a lighting desk does.
       QByteArray datagram("/vell/song/3/play");
       // An OSC string ends in at least one NUL and fills a multiple of four bytes. The address
       // has 17 characters, so 4 - 17 % 4 adds 3 NULs and makes 20; a length already divisible by
       // four would get four more.
       datagram.append(4 - datagram.size() % 4, '\0');
       // An empty type tag string: the command carries no arguments. The length is given because
       // an append of a plain C string would stop at the first NUL.
       datagram.append(",\0\0\0", 4);
       QUdpSocket sender;
       // The test puts the same port into the program's OSC settings and into this variable. UDP
       // gives no sign of delivery, so the wait below is what shows that the command arrived.
       sender.writeDatagram(datagram, QHostAddress::LocalHost, quint16(qEnvironmentVariableIntValue("VELL_OSC_PORT")));
       WaitFor([&] { return SongTitle(window) == "Ballad" && PlaybackErrors() > 0; }, 10000);
       QTest::qWait(500);
       facts.Set("songAfterOsc", SongTitle(window));
       facts.Set("errors", PlaybackErrors());
       facts.Set("dialog.message", counter->lastMessage["Playback Error"]);
       ReadAndClose("Playback Error", "closed");
       Press(window, "nextSong");
       WaitFor([&] { return SongTitle(window) == "Scene Change"; }, 10000);
       facts.Set("songAfterNext", SongTitle(window));
       CloseMainWindow(window);
     }},
    {"page click into unplayable",
     [] {
       QQuickWindow* window = OpenedShow();
       if (!window) return;
       // The score tab, then its next-page button until the pages reach song 3.
       ClickItem(window->findChild<QQuickItem*>("scoreTab"));
       auto* score = window->property("scoreControl").value<QObject*>();
       auto* next = score ? score->findChild<QQuickItem*>("nextPageButton") : nullptr;
       // Without a score view or a visible button the script ends here, the facts stay unset and
       // the test fails on the missing song title.
       if (!next || !WaitFor([&] { return next->isVisible(); }, 5000)) return;
       // Clicks one page at a time and stops at the first error or as soon as song 3 is current,
       // so that no further click can cause a second report. Twenty clicks are the limit if
       // neither happens.
       for (int click = 0; click < 20 && PlaybackErrors() == 0 && SongTitle(window) != "Ballad"; ++click) {
         ClickItem(next);
         QTest::qWait(300);
       }
       WaitFor([] { return PlaybackErrors() > 0; }, 5000);
       QTest::qWait(500);
       facts.Set("songAfterPages", SongTitle(window));
       facts.Set("errors", PlaybackErrors());
       facts.Set("dialog.message", counter->lastMessage["Playback Error"]);
       ReadAndClose("Playback Error", "closed");
       CloseMainWindow(window);
     }},
    {"attacca into unplayable",
     [] {
       QQuickWindow* window = OpenedShow();
       if (!window) return;
       Press(window, "nextSong");
       WaitFor([&] { return SongTitle(window) == "Opening Number"; }, 10000);
       // Starting at bar 35 and not at the top leaves less of the song to play before it runs on.
       // The wait that follows makes sure that the jump has taken effect before Play is pressed.
       QMetaObject::invokeMethod(window, "jumpToBar", Q_ARG(QString, "35"));
       WaitFor([&] { return window->property("measure").toString().toInt() == 35; }, 5000);
       Press(window, "play");
       // The wait is long because the rest of song 2 plays in real time. It needs both the new
       // title and the error, as the two need not come together.
       WaitFor([&] { return SongTitle(window) == "Ballad" && PlaybackErrors() > 0; }, 30000);
       QTest::qWait(500);
       facts.Set("songAfterRunOn", SongTitle(window));
       facts.Set("errors", PlaybackErrors());
       facts.Set("dialog.message", counter->lastMessage["Playback Error"]);
       ReadAndClose("Playback Error", "closed");
       CloseMainWindow(window);
     }},
    {"score pages",
     [] {
       QQuickWindow* window = OpenedShow();
       if (!window) return;
       // Made before the score tab is opened, so that the reading of the archive and the showing
       // of both pages fall within the measured time.
       const StallWatch stalls;
       ClickItem(window->findChild<QQuickItem*>("scoreTab"));
       auto* score = window->property("scoreControl").value<QObject*>();
       if (!score) return;
       // The model can be valid while the archive is still being read, so the message must also
       // have moved on. The text has to match the one the score view shows, or the wait would end
       // too early.
       WaitFor([&] { return score->property("imageListModel").isValid() &&
                            score->property("scoreMessage").toString() != "Reading the score..."; }, 30000);
       facts.Set("pages", score->property("imageListModel").toStringList().size());
       facts.Set("scoreMessage", score->property("scoreMessage").toString());
       // The next page, as the operator asks for it: the player turns the view to page 2.
       ClickItem(score->findChild<QQuickItem*>("nextPageButton"));
       // The index counts from 0, so 1 is the second page.
       WaitFor([&] { return score->property("currentIndex").toInt() == 1; }, 10000);
       auto* fault = score->findChild<QQuickItem*>("leftPageFault");
       auto* page = score->findChild<QQuickItem*>("leftPage");
       const auto faultShown = [&] { return fault && fault->isVisible(); };
       // Ends on either outcome, a fault text or a loaded picture (status 1 is Image.Ready), so
       // that the intact score and the damaged one can share this script.
       WaitFor([&] { return faultShown() || page->property("status").toInt() == 1; }, 10000);
       // A further second of running event loop, so that a fault or a stall that comes late is
       // still seen by the facts below.
       QTest::qWait(1000);
       facts.Set("pageShown", page->property("status").toInt() == 1);
       facts.Set("pageFault", faultShown() ? fault->property("text").toString() : QString());
       facts.Set("longestStallMs", stalls.Longest());
       facts.Set("peakResidentKiB", PeakResidentKiB());
       CloseMainWindow(window);
     }},
    {"opens",
     [] {
       // Records nothing of its own. It serves tests that look only at how the start went, such as
       // its dialogs and the first song.
       if (QQuickWindow* window = OpenedShow()) CloseMainWindow(window);
     }},
    {"skipped log",
     [] {
       QQuickWindow* window = OpenedShow();
       if (!window) return;
       auto* panel = window->property("editPanelControl").value<QObject*>();
       facts.Set("logVersion", panel ? panel->property("logVersionText").toString() : QString());
       CloseMainWindow(window);
     }},
    {"plays",
     [] {
       QQuickWindow* window = OpenedShow();
       if (!window) return;
       auto* score = window->property("scoreControl").value<QObject*>();
       // -1 stands for a window without a score control, which keeps it apart from a score view
       // that holds 0 pages.
       facts.Set("scorePages", score ? score->property("imageListModel").toStringList().size() : -1);
       facts.Set("heard", PlayAndHear(window));
       Press(window, "nextSong");
       WaitFor([&] { return SongTitle(window) == "Opening Number"; }, 10000);
       facts.Set("heardSecond", PlayAndHear(window));
       QTest::qWait(300);
       // Listed after both songs have played, so that a dialog raised later than the start is
       // caught too.
       facts.Set("laterDialogs", QJsonArray::fromStringList(VisibleDialogHeadings()));
       CloseMainWindow(window);
     }},
    {"no sound server",
     [] {
       QQuickWindow* window = OpenedShow();
       if (!window) return;
       Press(window, "play");
       // It waits for the server for a while (a restart of it takes some seconds), saying so.
       const auto waitNotice = [] { return VisibleDialog(QString::fromUtf8("Waiting for the sound server\u2026")); };
       // The notice has to appear within 2 seconds of the press. The failure itself may take much
       // longer, which is why the next wait allows 16.
       facts.Set("waitSaid", WaitFor([&] { return waitNotice() != nullptr; }, 2000));
       WaitFor([] { return PlaybackErrors() > 0; }, 16000);
       facts.Set("playMessage", counter->lastMessage["Playback Error"]);
       // Looked up before the error dialog is closed, so it tells whether the notice was still
       // open beside the error.
       facts.Set("waitSaidAfterFailure", waitNotice() != nullptr);
       ReadAndClose("Playback Error", "closed");
       // The sound server comes back: the first Play a second after the failed one plays.
       qputenv("PULSE_SERVER", qgetenv("VELL_REAL_PULSE_SERVER"));
       QTest::qWait(1100);
       facts.Set("heard", PlayAndHear(window));
       CloseMainWindow(window);
     }},
};

// ---- the test ----------------------------------------------------------------

struct Damage {
  // Names the row in failure messages. Some tests also choose their expectations by this text, so
  // renaming a row can change what is checked.
  const char* name;
  // Called with the show folder and the data folder of the copy, before the program starts on it.
  std::function<void(const QString& showFolder, const QString& dataFolder)> apply;
  const char* script;
  // Entries of the form NAME=value for the program's environment.
  QStringList environment;
};

class DamagedShowStart : public ::testing::Test {
 protected:
  using Run = ProgramRun;
  // The installation is built once for the whole suite. Each run works on its own copy of it, so
  // the damage of one row cannot reach the next.
  static void SetUpTestSuite() { templateInstall = new Installation(); }
  static void TearDownTestSuite() {
    delete templateInstall;
    templateInstall = nullptr;
  }

  // A fresh copy of the installation, damaged, and the program run on it.
  Run Start(const Damage& damage) {
    return RunDriven(*templateInstall, damage.apply, damage.script, damage.environment);
  }

  static Installation* templateInstall;
};
Installation* DamagedShowStart::templateInstall = nullptr;

// Newest by name, not by file time: the last match in name order, so 1.1 wins over 1.0. Returns an
// empty path when nothing matches.
QString Newest(const QString& folder, const char* pattern) {
  const QStringList found = QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
  return found.isEmpty() ? QString() : QDir(folder).filePath(found.back());
}

// Replaces the whole content, or creates the file. The QFile closes on return, which writes out
// the bytes before the program is started.
void Overwrite(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

// Opened for reading and writing because a write-only open would empty the file before its size is
// read. The first half stays as it was, so the log begins like a whole one and breaks off.
void Truncate(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.resize(file.size() / 2);
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated. The unsigned
// arithmetic wraps around by definition, and each byte is taken from bits 16 to 23 of the state,
// as the low bits of such a generator repeat quickly.
QByteArray RandomBytes(int size) {
  QByteArray bytes(size, '\0');
  unsigned state = 12345;
  for (char& byte : bytes) byte = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
  return bytes;
}

// Keeps the song's pages up to `frames` of audio (0: its headers alone), then `randomBytes` random bytes.
void CutSong(const QString& path, long long frames, int randomBytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  QByteArray bytes = file.readAll();
  file.close();
  // The cut falls where a page ends, so what is kept is still well-formed Ogg. The damage is then
  // just the missing rest, or the random bytes that follow.
  bytes.truncate(static_cast<qsizetype>(
      vell_test::OggCutAfterFrames(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), frames)));
  // Even a cut at 0 frames keeps the headers, so an empty result would mean that the file was not
  // the expected Ogg stream.
  ASSERT_GT(bytes.size(), 0);
  Overwrite(path, bytes + RandomBytes(randomBytes));
}

// Song 2 runs on into song 3, by the edit log.
void MakeSongTwoRunOn(const QString& show) {
  const QString log = Newest(show, "*.logdata");
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  file.close();
  QJsonArray songs = root["songs"].toArray();
  bool found = false;
  for (auto entry : songs) {
    QJsonObject song = entry.toObject();
    if (song["number"].toString() == "2") {
      song["attacca"] = 1;
      // Iterating over a QJsonArray that is not const yields references to its elements, so this
      // assignment changes the array although entry is declared by value.
      entry = song;
      found = true;
    }
  }
  // The log need not have an entry for song 2. One is added then, with nothing in it but the
  // number and the run-on.
  if (!found) songs.append(QJsonObject{{"number", "2"}, {"attacca", 1}});
  // The array taken out of root is a copy and has to be put back before the log is written.
  root["songs"] = songs;
  Overwrite(log, QJsonDocument(root).toJson());
}

// The end of the program's standard error, for a failure's message.
std::string Tail(const QString& standardError) { return standardError.right(4000).toStdString(); }

// A fact that was not recorded gives an empty text, so a script that stopped early shows up as a
// failed comparison.
QString Text(const QJsonObject& facts, const char* key) { return facts[key].toString(); }
QStringList Texts(const QJsonObject& facts, const char* key) { return facts[key].toVariant().toStringList(); }

// Rows whose start fails: the dialog's title and the file it names, no main window,
// and exit status 1 once the dialog is closed.
TEST_F(DamagedShowStart, aShowThatCannotOpenSaysWhyNamesTheFileAndExitsWithStatusOne) {
  struct Row {
    Damage damage;
    QString title;
    // Gives the name to look for in the message. It is called with the undamaged template's show
    // folder, where the newest log can still be found.
    std::function<QString(const QString& show)> file;
  };
  const Row rows[] = {
      {{"show folder gone", [](const QString& show, const QString&) { QDir(show).removeRecursively(); }, "dialog", {}},
       "Loading Show Failed", [](const QString& show) { return show; }},
      {{"newest edit log truncated",
        [](const QString& show, const QString&) { Truncate(Newest(show, "*.logdata")); }, "dialog", {}},
       "Loading Edits Failed", [](const QString& show) { return QFileInfo(Newest(show, "*.logdata")).fileName(); }},
      {{"newest edit log garbage",
        [](const QString& show, const QString&) { Overwrite(Newest(show, "*.logdata"), RandomBytes(3000)); }, "dialog", {}},
       "Loading Edits Failed", [](const QString& show) { return QFileInfo(Newest(show, "*.logdata")).fileName(); }},
      {{"newest edit log from a newer program",
        [](const QString& show, const QString&) {
          const QString log = Newest(show, "*.logdata");
          QFile file(log);
          ASSERT_TRUE(file.open(QIODevice::ReadOnly));
          QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
          file.close();
          // The rest of the log stays valid, so the format version is the one reason left to
          // refuse it.
          root["formatVersion"] = QJsonArray{9, 0};
          Overwrite(log, QJsonDocument(root).toJson());
        },
        "dialog", {}},
       "Loading Edits Failed", [](const QString& show) { return QFileInfo(Newest(show, "*.logdata")).fileName(); }},
      {{"no current show",
        [](const QString&, const QString& data) { QFile::remove(QDir(data).filePath("current_show.json")); }, "dialog", {}},
       "No Show Loaded", [](const QString&) { return QString("tools/make-demo-show --install-if-none"); }},
      {{"current show record corrupt",
        [](const QString&, const QString& data) { Overwrite(QDir(data).filePath("current_show.json"), "{\"show"); },
        "dialog", {}},
       "No Show Loaded", [](const QString&) { return QString("current_show.json"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.damage.name);
    // Taken from the template because the program runs on a copy in another folder. The file names
    // are the same in both, the full paths are not.
    const QString expectedFile = row.file(QDir(templateInstall->DataFolder()).filePath("Demo Show"));
    const Run run = Start(row.damage);
    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    EXPECT_FALSE(run.facts["mainWindow"].toBool());
    EXPECT_EQ(Text(run.facts, "dialog.title"), row.title);
    const QString message = Text(run.facts, "dialog.message");
    // For the missing folder the expected text would be the template's path, while the message
    // speaks of the copy's. The folder's own name is the part they share.
    const QString file = row.title == "Loading Show Failed" ? QString("Demo Show") : expectedFile;
    // The dialog's message is HTML, so the name is escaped in the same way before the search. An
    // ampersand or a quote in it would not be found otherwise.
    EXPECT_TRUE(message.contains(file.toHtmlEscaped())) << message.toStdString();
    // The demo show's installer helps only where no show is installed; a damaged record
    // is repaired or removed.
    EXPECT_EQ(message.contains("make-demo-show"), std::string(row.damage.name) == "no current show")
        << message.toStdString();
    EXPECT_EQ(message.contains("Repair the file or remove it"), std::string(row.damage.name) == "current show record corrupt")
        << message.toStdString();
    // Only the row "newest edit log from a newer program" contains "newer"; "newest" does not
    // match. The advice about versions must not appear for logs that are merely damaged.
    EXPECT_EQ(message.contains("related to log versioning"), std::string(row.damage.name).find("newer") != std::string::npos)
        << message.toStdString();
    EXPECT_TRUE(run.facts["done"].toBool());
    // The error log is still written for every fault; an installation without a show is none.
    EXPECT_EQ(run.errorLog.contains("An EXCEPTION has been generated by the system"),
              std::string(row.damage.name) != "no current show")
        << run.errorLog.toStdString();
  }
}

// One damaged newest log no longer blocks the show: the start passes over it to the
// newest log that reads, names it and why, and leaves it as it is.
TEST_F(DamagedShowStart, aDamagedNewestLogIsPassedOverForTheNewestThatReads) {
  const QString demoLog = "Arbor Players-Demo Musical-1.0.logdata";
  const struct {
    Damage damage;
    const char* skipped;
    const char* reason;
  } rows[] = {
      {{"newer log truncated",
        [demoLog](const QString& show, const QString&) {
          // A copy is damaged, not the demo's own log, so 1.0 remains as the log to fall back on
          // while 1.1 is the newer one.
          QFile::copy(QDir(show).filePath(demoLog), QDir(show).filePath("Arbor Players-Demo Musical-1.1.logdata"));
          Truncate(QDir(show).filePath("Arbor Players-Demo Musical-1.1.logdata"));
        },
        "skipped log", {}},
       "Arbor Players-Demo Musical-1.1.logdata", "invalid JSON"},
      {{"newer log a FIFO",
        [](const QString& show, const QString&) {
          ASSERT_EQ(::mkfifo(QDir(show).filePath("Arbor Players-Demo Musical-2.0.logdata").toLocal8Bit().constData(), 0644), 0);
        },
        "skipped log", {}},
       "Arbor Players-Demo Musical-2.0.logdata", "not a regular file"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.damage.name);
    const Run run = Start(row.damage);
    EXPECT_EQ(run.exitCode, 0) << Tail(run.standardError);
    // The order counts: the operator is told about the skipped log before the welcome appears.
    EXPECT_EQ(Texts(run.facts, "startDialogs"), (QStringList{"Edit Log Skipped", "Welcome to Arbor|Deck"}))
        << Tail(run.standardError);
    const QString message = Text(run.facts, "start.Edit Log Skipped.message");
    EXPECT_TRUE(message.contains(row.skipped)) << message.toStdString();
    EXPECT_TRUE(message.contains(row.reason)) << message.toStdString();
    EXPECT_TRUE(message.contains(demoLog)) << "names the log in use: " << message.toStdString();
    // Shows that the start really went back to the 1.0 log and did not take over a part of the
    // damaged one.
    EXPECT_EQ(Text(run.facts, "logVersion"), "Log v1.0");
    // Unlike the starts that fail, passing over a log leaves no entry in the error log.
    EXPECT_TRUE(run.errorLog.isEmpty()) << run.errorLog.toStdString();
  }
}

// A second show data file (another show's, or one a service planted, under a name that
// sorts first) never takes the show's place: the start opens the one the current-show
// record names; with several and none of them named it opens none and names them.
TEST_F(DamagedShowStart, aSecondShowDataFileNeverTakesTheShowsPlace) {
  // Copies the show's own data and changes just the first song's title. The stranger is then a
  // valid show, and the title of the first song tells which of the two files was opened.
  const auto plantStranger = [](const QString& show) {
    QFile own(QDir(show).filePath("Arbor Players-Demo Musical.showdata"));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(own.readAll()).object();
    QJsonArray songs = root["songs"].toArray();
    QJsonObject first = songs[0].toObject();
    first["title"] = "A Stranger's Overture";
    songs[0] = first;
    root["songs"] = songs;
    Overwrite(QDir(show).filePath("AAA-Demo Musical.showdata"), QJsonDocument(root).toJson());
  };
  // Changes the two names in the copy's record and keeps its other fields. Customer and show name
  // joined by a dash match the data file's name: "Arbor Players" and "Demo Musical" for "Arbor
  // Players-Demo Musical.showdata".
  const auto nameInRecord = [](const QString& data, const char* customer, const char* showName) {
    const std::string path = QDir(data).filePath("current_show.json").toStdString();
    CurrentShow record = *vell::ReadCurrentShow(path);
    record.customer_name = customer;
    record.show_name = showName;
    vell::WriteCurrentShow(record, path);
  };
  const Damage named{"the record names the show's own",
                     [&](const QString& show, const QString& data) {
                       plantStranger(show);
                       nameInRecord(data, "Arbor Players", "Demo Musical");
                     },
                     "opens", {}};
  const Run opened = Start(named);
  EXPECT_EQ(opened.exitCode, 0) << Tail(opened.standardError);
  EXPECT_EQ(Text(opened.facts, "firstSong"), "Overture");

  // The record stays as the installation wrote it, so nothing in it decides between the two files,
  // and the start must refuse and not guess.
  const Damage unnamed{"the record names neither",
                       [&](const QString& show, const QString&) { plantStranger(show); }, "dialog", {}};
  const Run refused = Start(unnamed);
  EXPECT_EQ(refused.exitCode, 1) << Tail(refused.standardError);
  EXPECT_FALSE(refused.facts["mainWindow"].toBool());
  EXPECT_EQ(Text(refused.facts, "dialog.title"), "Loading Show Failed");
  const QString message = Text(refused.facts, "dialog.message");
  for (const QString& file : {QString("AAA-Demo Musical.showdata"), QString("Arbor Players-Demo Musical.showdata")})
    EXPECT_TRUE(message.contains(file.toHtmlEscaped())) << message.toStdString();
}

// A show folder on a file system that takes no locks (a network file system without a
// lock manager), or on a disk too full for the lock file: removing the lock file would
// mend nothing, so the show opens as it did before there was a lock, and the operator is
// told why the folder is not locked and that a second instance is not kept out.
TEST_F(DamagedShowStart, aShowFolderThatCannotBeLockedOpensAndSaysWhy) {
  struct Row {
    const char* name;
    // Says which call the preloaded library makes fail, the locking or the creation of the lock
    // file. The errno it fails with is in the next field.
    const char* variable;  // of the preloaded failure
    int error;
    const char* title;
  };
  // The first three are errors with which flock says that no lock can be had there at all. The
  // last one fails earlier, when the file is created, and so has its own title.
  const Row rows[] = {
      {"no locks available", "VELL_FAIL_FLOCK_ERRNO", ENOLCK, "Show Folder Not Locked"},
      {"locks not supported", "VELL_FAIL_FLOCK_ERRNO", EOPNOTSUPP, "Show Folder Not Locked"},
      {"locks refused as invalid", "VELL_FAIL_FLOCK_ERRNO", EINVAL, "Show Folder Not Locked"},
      {"disk full at the first start", "VELL_FAIL_CREATE_ERRNO", ENOSPC, "Disk Full"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The lock file is removed so that the program has to create it, as at a first start. Without
    // that the disk-full row would find the file in place and its failure would not come up.
    const Damage damage{row.name,
                        [](const QString& show, const QString&) { QFile::remove(QDir(show).filePath(".show-folder.lock")); },
                        "opens",
                        {QString("LD_PRELOAD=") + FILE_FAILURE_PRELOAD_PATH, "VELL_FAIL_FILE_NAME=.show-folder.lock",
                         QString(row.variable) + "=" + QString::number(row.error)}};
    const Run run = Start(damage);
    EXPECT_EQ(run.exitCode, 0) << Tail(run.standardError);
    EXPECT_EQ(Texts(run.facts, "startDialogs"), (QStringList{row.title, "Welcome to Arbor|Deck"}))
        << Tail(run.standardError);
    EXPECT_EQ(Text(run.facts, "firstSong"), "Overture");
    const QString message = Text(run.facts, QString("start.%1.message").arg(row.title).toUtf8().constData());
    // The expected words come from strerror, so the check follows the C library's own text for the
    // error.
    EXPECT_TRUE(message.contains(std::strerror(row.error))) << "names the cause: " << message.toStdString();
    EXPECT_TRUE(message.contains("is not kept out")) << message.toStdString();
    EXPECT_TRUE(message.contains("Demo Show")) << "names the folder: " << message.toStdString();
    EXPECT_FALSE(message.contains("Remove")) << "nothing to remove: " << message.toStdString();
  }
}

// Locking that fails in the system (an input/output error of the disk) keeps the show
// shut, as a lock file that cannot be used does; but the lock file is not to blame, so
// the message names the cause and does not send the operator to remove it.
TEST_F(DamagedShowStart, aLockThatFailsInTheSystemKeepsTheShowShutAndNamesTheCause) {
  // The lock file is left in place and nothing else is damaged, so the failing flock is the only
  // reason for the refusal. EIO is treated differently from the errors of the test above, which
  // let the show open.
  const Damage damage{"flock fails with an input/output error", [](const QString&, const QString&) {}, "dialog",
                      {QString("LD_PRELOAD=") + FILE_FAILURE_PRELOAD_PATH, "VELL_FAIL_FILE_NAME=.show-folder.lock",
                       "VELL_FAIL_FLOCK_ERRNO=" + QString::number(EIO)}};
  const Run run = Start(damage);
  EXPECT_EQ(run.exitCode, 1) << Tail(run.standardError);
  EXPECT_FALSE(run.facts["mainWindow"].toBool());
  EXPECT_EQ(Text(run.facts, "dialog.title"), "Show Folder Cannot Be Locked");
  const QString message = Text(run.facts, "dialog.message");
  EXPECT_TRUE(message.contains(std::strerror(EIO))) << message.toStdString();
  EXPECT_TRUE(message.contains("check the disk that holds the show folder")) << message.toStdString();
  EXPECT_FALSE(message.contains("Remove")) << message.toStdString();
}

// Messages raised while the main window was made, before its making failed, never open:
// they go to standard error beside the failure.
TEST_F(DamagedShowStart, messagesKeptBeforeAFailedStartGoToStandardError) {
  // Two faults at once: the FIFO in place of the MIDI settings raises a message that is kept for
  // later, and the missing show data then makes the start fail before that message can open.
  const Run run = Start({"show data gone beside a FIFO midi_input.vell",
                         [](const QString& show, const QString& data) {
                           ASSERT_TRUE(QFile::remove(QDir(show).filePath("Arbor Players-Demo Musical.showdata")));
                           ASSERT_EQ(::mkfifo(QDir(data).filePath("midi_input.vell").toLocal8Bit().constData(), 0644), 0);
                         },
                         "dialog", {}});
  EXPECT_EQ(run.exitCode, 1) << Tail(run.standardError);
  EXPECT_EQ(Text(run.facts, "dialog.title"), "Loading Show Failed");
  const qsizetype kept = run.standardError.indexOf("Message not shown, the program ended first: Settings Not Read: ");
  ASSERT_GE(kept, 0) << Tail(run.standardError);
  // The search starts at the kept message, so the file name has to come after that prefix. A name
  // that is not found gives -1, which is not greater than the offset and fails the check.
  EXPECT_GT(run.standardError.indexOf("\"midi_input.vell\"", kept), kept) << Tail(run.standardError);
}

TEST_F(DamagedShowStart, aFirstSongThatCannotBeReadLeavesTheShowOpenAndTheOtherSongsPlaying) {
  const struct {
    Damage damage;
    const char* reason;  // as the message and the Playlist's tool tip give it
  } rows[] = {
      {{"song 1 missing", [](const QString& show, const QString&) { QFile::remove(QDir(show).filePath("data/01-overture.ogg")); },
        "first song unplayable", {}},
       "its audio file is missing"},
      {{"song 1 random bytes",
        [](const QString& show, const QString&) { Overwrite(QDir(show).filePath("data/01-overture.ogg"), RandomBytes(50000)); },
        "first song unplayable", {}},
       "its audio file cannot be read as Ogg Vorbis audio"},
      {{"song 1 cut after its headers",
        [](const QString& show, const QString&) { CutSong(QDir(show).filePath("data/01-overture.ogg"), 0, 0); },
        "first song unplayable", {}},
       "its audio file holds no audio after its headers (the file ends before the page that ends its stream)"},
      {{"song 1 cut after its headers, then 200,000 random bytes",
        [](const QString& show, const QString&) { CutSong(QDir(show).filePath("data/01-overture.ogg"), 0, 200000); },
        "first song unplayable", {}},
       "its audio file holds no audio after its headers (200000 bytes there do not read as Ogg pages)"},
      // Whole, and longer than the player holds a song: judged from its last page, never decoded.
      {{"song 1 of three and a half hours",
        [](const QString& show, const QString&) {
          // 210 minutes at 48000 Hz are 604,800,000 frames. At four bytes for a stereo frame that
          // makes 2,419,200,000 bytes, about 2.25 GiB, which the message rounds to 2.3.
          vell_test::WriteSilentOggVorbis(QDir(show).filePath("data/01-overture.ogg").toStdString(), 210LL * 60 * 48000,
                                          2, 48000);
        },
        "first song unplayable", {}},
       "its audio lasts 3:30:00 (2 channels at 48000 Hz), which takes 2.3 GiB once decoded, more than the 2 GiB a "
       "song may take"},
  };
  for (const auto& [damage, reason] : rows) {
    SCOPED_TRACE(damage.name);
    const Run run = Start(damage);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(Text(run.facts, "firstSong"), "Overture");
    // The error comes before the welcome, and the start still reaches the welcome, so the broken
    // song did not stop it.
    EXPECT_EQ(Texts(run.facts, "startDialogs"), (QStringList{"Playback Error", "Welcome to Arbor|Deck"}))
        << Tail(run.standardError);
    const QString message = Text(run.facts, "start.Playback Error.message");
    EXPECT_TRUE(message.contains("Song 1")) << message.toStdString();
    EXPECT_TRUE(message.contains("Overture")) << message.toStdString();
    EXPECT_TRUE(message.contains("data/01-overture.ogg")) << message.toStdString();
    EXPECT_FALSE(message.contains(".cpp")) << "the engine's source line stays in the trace";
    EXPECT_EQ(run.facts["errorsAtStart"].toInt(), 1) << "reported once at start";
    EXPECT_EQ(run.facts["errorsOnPlay"].toInt(), 1) << "Play on it reports again";
    EXPECT_TRUE(Text(run.facts, "playMessage").contains("data/01-overture.ogg"));
    // The whole sentence is compared in its escaped form, since the quotes around the title are
    // escaped in the message.
    EXPECT_TRUE(message.contains(QString("Song 1 \"Overture\" cannot be played: %1.").arg(reason).toHtmlEscaped()))
        << message.toStdString();
    // The Playlist shows it at the song's state, and why; the next song plays.
    const QString shown = QString("cannot_play.svg | Cannot be played: %1\nPlay song when cued").arg(reason);
    EXPECT_EQ(Text(run.facts, "song1State"), shown);
    EXPECT_EQ(Text(run.facts, "song1StateAfterNext"), shown);
    EXPECT_EQ(Text(run.facts, "song2State"), "check.svg | Play song when cued");
    EXPECT_EQ(Text(run.facts, "afterNext"), "Opening Number");
    if (!vell_audio_test::TestSink().empty()) EXPECT_TRUE(run.facts["heard"].toBool());
    // No row's song 1 was decoded: the program held what it holds for the demo's other songs.
    EXPECT_LT(run.facts["peakResidentKiB"].toDouble(), 300 * 1024) << "peak resident memory in KiB";
  }
}

// Audio damaged part-way: the start says so (a notice, the song not stopped), the
// Playlist shows it as damaged, and Play sounds the song up to the damage, where it
// stops and says why again.
TEST_F(DamagedShowStart, aFirstSongDamagedPartWayPlaysUpToTheDamageAndSaysSo) {
  const Run run = Start({"song 1 damaged after 3 s",
                         [](const QString& show, const QString&) {
                           // 3 * 48000 is 144,000 frames, 3 seconds at 48000 Hz. The 200,000
                           // random bytes that follow are the number the message has to name.
                           CutSong(QDir(show).filePath("data/01-overture.ogg"), 3 * 48000, 200000);
                         },
                         "first song damaged part-way", {}});
  EXPECT_EQ(run.exitCode, 0) << Tail(run.standardError);
  EXPECT_EQ(Texts(run.facts, "startDialogs"), (QStringList{"Damaged Song", "Welcome to Arbor|Deck"}))
      << Tail(run.standardError);
  const QString message = Text(run.facts, "start.Damaged Song.message");
  // The text stops before the last digit of the time, because the cut falls on a page end near 3
  // seconds: 0:02 and 0:03 both pass.
  const QString said = "Song 1 \"Overture\": its audio file is damaged after 0:0";
  EXPECT_TRUE(message.contains(said.toHtmlEscaped())) << message.toStdString();
  EXPECT_TRUE(message.contains("200000 bytes there do not read as Ogg pages); only the audio before that plays."))
      << message.toStdString();
  EXPECT_TRUE(message.contains("data/01-overture.ogg")) << message.toStdString();
  EXPECT_TRUE(Text(run.facts, "song1State").startsWith("cannot_play.svg | Damaged: its audio file is damaged after"))
      << Text(run.facts, "song1State").toStdString();
  // The report at the start is a notice under another title; this counts the Playback Error that
  // comes when the song reaches the damage.
  EXPECT_EQ(run.facts["errorsOnPlay"].toInt(), 1) << Tail(run.standardError);
  EXPECT_TRUE(Text(run.facts, "playMessage").contains(said.toHtmlEscaped())) << Text(run.facts, "playMessage").toStdString();
  // Shows that the song ran up to the damage and was not refused at once. The margin below 3
  // seconds allows for the cut at a page end.
  EXPECT_GT(run.facts["secondsToTheStop"].toDouble(), 2.0) << "the audio before the damage played";
  // On the 16-bit scale an RMS above 100 cannot come from silence, so the sink received real sound
  // and not just a running clock.
  if (!vell_audio_test::TestSink().empty()) EXPECT_GT(run.facts["heardRms"].toDouble(), 100.0);
}

TEST_F(DamagedShowStart, aLaterSongThatIsMissingBecomesCurrentOnceReportedAndIsSteppedPast) {
  const Run run = Start({"song 3 missing",
                         [](const QString& show, const QString&) { QFile::remove(QDir(show).filePath("data/03-ballad.ogg")); },
                         "song 3 unplayable", {}});
  EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
  // Only the first song's fault is expected at the start. A later song is reported when it becomes
  // current.
  EXPECT_EQ(Texts(run.facts, "startDialogs"), QStringList{"Welcome to Arbor|Deck"})
      << "song 3 does not stop the start: " << Texts(run.facts, "startDialogs").join(", ").toStdString();
  // The song becomes current although it cannot be played, so the operator sees where the show
  // stands and the next press leads on to song 4.
  EXPECT_EQ(Text(run.facts, "songAfterSecondNext"), "Ballad");
  EXPECT_EQ(run.facts["errors"].toInt(), 1);
  const QString message = Text(run.facts, "dialog.message");
  EXPECT_TRUE(message.contains("Song 3") && message.contains("Ballad") && message.contains("data/03-ballad.ogg"))
      << message.toStdString();
  EXPECT_EQ(Text(run.facts, "songAfterThirdNext"), "Scene Change");
  if (!vell_audio_test::TestSink().empty()) EXPECT_TRUE(run.facts["heard"].toBool()) << "song 4 is heard";
}

TEST_F(DamagedShowStart, runningOnIntoAMissingSongStopsAndReportsItOnce) {
  const Run run = Start({"song 2 on attacca into a missing song 3",
                         [](const QString& show, const QString&) {
                           // The demo's own log need not let song 2 run on, so the edit is made in
                           // the copy's newest log before the start.
                           MakeSongTwoRunOn(show);
                           QFile::remove(QDir(show).filePath("data/03-ballad.ogg"));
                         },
                         "attacca into unplayable", {}});
  EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
  // The show stops on the missing song and does not skip to song 4, so the title and the report
  // speak of the same song.
  EXPECT_EQ(Text(run.facts, "songAfterRunOn"), "Ballad") << Tail(run.standardError);
  EXPECT_EQ(run.facts["errors"].toInt(), 1);
  EXPECT_TRUE(Text(run.facts, "dialog.message").contains("data/03-ballad.ogg"));
}

TEST_F(DamagedShowStart, aScorePageOfAMissingSongMakesItCurrentAndReportsItOnce) {
  const Run run = Start({"page click into a missing song 3",
                         [](const QString& show, const QString&) { QFile::remove(QDir(show).filePath("data/03-ballad.ogg")); },
                         "page click into unplayable", {}});
  EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
  // Turning the score's pages selects the song a page belongs to, so paging into song 3 has the
  // same effect as stepping to it.
  EXPECT_EQ(Text(run.facts, "songAfterPages"), "Ballad") << Tail(run.standardError);
  EXPECT_EQ(run.facts["errors"].toInt(), 1);
  const QString message = Text(run.facts, "dialog.message");
  EXPECT_TRUE(message.contains("Song 3") && message.contains("data/03-ballad.ogg")) << message.toStdString();
}

// A remote command is no less a show fault: the operator sees it, not only the trace.
TEST_F(DamagedShowStart, aRemoteCommandForAMissingSongShowsOnePlaybackError) {
  // Binding to port 0 lets the system choose a free port. The probe is closed before the run so
  // that the program can bind that port itself.
  QUdpSocket probe;
  ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
  const quint16 port = probe.localPort();
  probe.close();
  const Run run = Start({"OSC play of a missing song 3",
                         [port](const QString& show, const QString& data) {
                           QFile::remove(QDir(show).filePath("data/03-ballad.ogg"));
                           // Switches OSC on in the copy's settings with the chosen port. The
                           // script sends to the same number, which it gets from the environment
                           // entry below.
                           vell::osc::OscSettings(true, port).Write(QDir(data).filePath("osc_settings.vell").toStdString());
                         },
                         "osc play of unplayable", {"VELL_OSC_PORT=" + QString::number(port)}});
  EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
  EXPECT_EQ(Text(run.facts, "songAfterOsc"), "Ballad");
  EXPECT_EQ(run.facts["errors"].toInt(), 1) << run.standardError.toStdString();
  const QString message = Text(run.facts, "dialog.message");
  EXPECT_TRUE(message.contains("Song 3") && message.contains("data/03-ballad.ogg")) << message.toStdString();
  EXPECT_EQ(Text(run.facts, "songAfterNext"), "Scene Change");
}

// The score is optional: a corrupt archive costs the pages and nothing else.
TEST_F(DamagedShowStart, aCorruptScoreArchiveOpensTheShowWithoutPagesOrDialog) {
  const Run run = Start({"score archive corrupt",
                         [](const QString& show, const QString&) { Overwrite(Newest(show, "*.score"), RandomBytes(20000)); },
                         "plays", {}});
  EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
  EXPECT_EQ(Texts(run.facts, "startDialogs"), QStringList{"Welcome to Arbor|Deck"})
      << Texts(run.facts, "startDialogs").join(", ").toStdString();
  // 0 and not -1: the score view exists and is empty.
  EXPECT_EQ(run.facts["scorePages"].toInt(), 0);
  EXPECT_EQ(Texts(run.facts, "laterDialogs"), QStringList{}) << Texts(run.facts, "laterDialogs").join(", ").toStdString();
  if (!vell_audio_test::TestSink().empty()) {
    EXPECT_TRUE(run.facts["heard"].toBool());
    EXPECT_TRUE(run.facts["heardSecond"].toBool());
  }
}

// A score planted before the pages were checked stays on disk: here a page of a gigabyte
// of zeros in a bzip2 file of a few kilobytes. The show opens, the score view shows the
// page before it and says why that page is missing, the window answers throughout, and
// the program holds no more memory than with the show's own score.
TEST_F(DamagedShowStart, aScorePageBombOnDiskShowsAsMissingWhileTheWindowAnswersAndMemoryStaysBounded) {
  // The run on the intact score is the yardstick for memory. Both runs follow the same script, so
  // their peaks differ by what the damaged score costs.
  const Run intact = Start({"the show's own score", [](const QString&, const QString&) {}, "score pages", {}});
  const Run bomb = Start({"a page bomb in the score",
                          [](const QString& show, const QString&) {
                            // The first page is an ordinary PNG, so the archive reads well up to
                            // the second page, which unpacks to 1 << 30 = 1,073,741,824 zero
                            // bytes.
                            Overwrite(Newest(show, "*.score"),
                                      score_test::ZeroPageBomb({{"page-001.png", score_test::Png(Qt::white, {850, 1100})}},
                                                               "page-002.png", 1LL << 30));
                          },
                          "score pages", {}});
  for (const Run* run : {&intact, &bomb}) {
    EXPECT_EQ(run->exitCode, 0) << Tail(run->standardError);
    EXPECT_TRUE(run->facts["done"].toBool()) << Tail(run->standardError);
    EXPECT_EQ(Text(run->facts, "firstSong"), "Overture");
  }
  EXPECT_TRUE(intact.facts["pageShown"].toBool());
  EXPECT_EQ(Text(intact.facts, "pageFault"), "");
  // The page that cannot be shown keeps its place in the list, so the operator can turn to it and
  // read why it is missing.
  EXPECT_EQ(bomb.facts["pages"].toInt(), 2);
  EXPECT_TRUE(Text(bomb.facts, "pageFault")
                  .startsWith("Page 2 (\"page-002.png\") cannot be shown: it holds 1,073,741,824 bytes, more than the 64 MiB"))
      << Text(bomb.facts, "pageFault").toStdString();
  EXPECT_TRUE(Text(bomb.facts, "scoreMessage").contains("was not read past page \"page-002.png\""))
      << Text(bomb.facts, "scoreMessage").toStdString();
  // Holds for the opening of the archive as well as for the turn to the second page, since the
  // watch runs from before the tab is clicked.
  EXPECT_LT(bomb.facts["longestStallMs"].toInt(), 2000);
  // The allowance is 128 MiB, an eighth of the page's unpacked size, so holding the whole page in
  // memory even once would break the limit.
  EXPECT_LT(bomb.facts["peakResidentKiB"].toDouble(), intact.facts["peakResidentKiB"].toDouble() + 128 * 1024)
      << "the bomb's peak " << bomb.facts["peakResidentKiB"].toDouble() << " KiB, the show's own score's "
      << intact.facts["peakResidentKiB"].toDouble() << " KiB";
}

TEST_F(DamagedShowStart, withoutASoundServerTheShowOpensSaysSoAndPlaysOnceTheServerAnswers) {
  if (vell_audio_test::TestSink().empty()) GTEST_SKIP() << "no test sound server";
  // An empty folder of the test's own: the socket path given below cannot exist in it, so the
  // connection fails on any machine.
  QTemporaryDir nowhere;
  // Keeps the PulseAudio client library from starting a server of its own when it finds none,
  // which would undo the fault under test.
  Overwrite(nowhere.filePath("no-client.conf"), "autospawn = no\n");
  const Run run = Start({"no sound server", [](const QString&, const QString&) {}, "no sound server",
                         {"PULSE_SERVER=unix:" + nowhere.filePath("no-server"),
                          "PULSE_CLIENTCONFIG=" + nowhere.filePath("no-client.conf")}});
  EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
  // The missing server is reported once at the start, before the welcome, and the show still
  // opens.
  EXPECT_EQ(Texts(run.facts, "startDialogs"), (QStringList{"No sound output", "Welcome to Arbor|Deck"}));
  EXPECT_TRUE(Text(run.facts, "start.No sound output.message")
                  .contains("Could not connect to the sound server (PulseAudio or PipeWire)."));
  EXPECT_TRUE(run.facts["waitSaid"].toBool()) << "the Play's wait for the server was not said";
  EXPECT_TRUE(Text(run.facts, "playMessage").contains("No sound output")) << Text(run.facts, "playMessage").toStdString();
  EXPECT_FALSE(run.facts["waitSaidAfterFailure"].toBool()) << "the wait was still said after the Play failed";
  // Playing succeeds in the same run of the program, so the failed connection at the start and the
  // failed Play do not stay in force.
  EXPECT_TRUE(run.facts["heard"].toBool()) << "Play plays once the server answers";
}

}  // namespace

// Passes the script table along with the arguments, so a script that a Damage names has to be in
// that table.
int main(int argc, char** argv) { return DrivenTestMain(argc, argv, scripts); }
