// The score view over real score files: which file is the show's score, which entries
// are pages and in which order, what a broken or hostile file leaves, and what the
// operator sees of it in the real ScoreView of a window. The same files go through the
// check a score fetched at start must pass.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fetched_show_file_checks.h"
#include "qml_window.h"
#include "score_view_controller.h"
#include "vell/current_show.h"
#include "../support/score_archives.h"

using namespace shell_test;
using namespace score_test;

namespace {

const char* const kWindow = R"(
import QtQuick
import com.brindlewick.musical_ui
Window {
  width: 700; height: 600; visible: true
  property alias score: view
  ScoreView { id: view; anchors.fill: parent }
}
)";

const char* const kReading = "Reading the score...";

// The show "Co" / "Show", whose own score is "Co-Show.score", in a folder of its own, and
// the score view of a window over it.
class ScoreViewOnFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // The program's data and cache folders are the test's own.
    qputenv("XDG_DATA_HOME", QDir(folder.path()).filePath("data").toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(folder.path()).filePath("cache").toUtf8());
    PrepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(kWindow, QUrl("memory:/ScoreWindow.qml"));
    // The engine may compile it on its loader thread.
    WaitFor([&] { return !component.isLoading(); }, 10000);
    window.reset(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    item = window->property("score").value<QObject*>();
    show = std::make_shared<CurrentShow>();
    show->customer_name = "Co";
    show->show_name = "Show";
    show->show_folder = folder.path().toStdString();
  }

  QString Path(const QString& name) const { return QDir(folder.path()).filePath(name); }

  void Write(const QString& name, const QByteArray& bytes) {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  // The controller as the main window makes it, once the window's first frame is up; it
  // returns once the item has its pages (or is told there are none).
  std::unique_ptr<vell::qt::ScoreViewController> Load() {
    auto controller = std::make_unique<vell::qt::ScoreViewController>(item, nullptr, show, &engine);
    controller->UpdateImages();
    EXPECT_TRUE(WaitFor([&] { return item->property("imageListModel").isValid() &&
                                     item->property("scoreMessage").toString() != kReading; },
                        120000));
    return controller;
  }

  QStringList Pages() const { return item->property("imageListModel").toStringList(); }
  QString Text(const char* name) const { return Child(item, name)->property("text").toString(); }

  // Turns to page `page` as the player's page notification does, and returns the colour
  // the window shows in the middle of the page box once the page is in, or once the box
  // says why it is not.
  QColor Shown(vell::qt::ScoreViewController& controller, int page) {
    controller.SetCurrentPage(static_cast<unsigned>(page));
    auto* shown = qobject_cast<QQuickItem*>(Child(item, "leftPage"));
    QObject* fault = Child(item, "leftPageFault");
    const QString url = Pages().value(page - 1);
    EXPECT_TRUE(WaitFor([&] {
      return fault->property("visible").toBool() ||
             (shown->property("source").toString() == url && shown->property("status").toInt() == 1);
    }, 20000)) << "page " << page;
    QTest::qWait(50);
    const QPointF centre = shown->mapToScene(QPointF(shown->width() / 2, shown->height() / 2));
    return window->grabWindow().pixelColor(centre.toPoint());
  }

  QTemporaryDir folder;
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  QObject* item = nullptr;
  std::shared_ptr<CurrentShow> show;
};

TEST_F(ScoreViewOnFiles, pagesComeInNumberOrderAndOnlyPngEntriesNotStartingWithADotCount) {
  Write("Co-Show.score", Compressed(TarOf({{"10.png", Png(Qt::red)},
                                           {"9.png", Png(Qt::green)},
                                           {"1.png", Png(Qt::blue)},
                                           {"cover.png", Png(Qt::yellow)},
                                           {"1.PNG", Png(Qt::black)},
                                           {"._1.png", Png(Qt::black)},
                                           {"./2.png", Png(Qt::black)},
                                           {"pages/3.png", Png(Qt::magenta)},
                                           {"notes.txt", "text"}}),
                                    ARCHIVE_FILTER_GZIP));
  auto controller = Load();
  ASSERT_EQ(Pages().size(), 5);
  const QColor order[] = {Qt::yellow, Qt::blue, Qt::magenta, Qt::green, Qt::red};
  for (int page = 1; page <= 5; ++page) EXPECT_EQ(Shown(*controller, page), order[page - 1]) << "page " << page;
  EXPECT_EQ(Text("pageText"), "Page 5 of 5");
  EXPECT_EQ(Text("scoreMessage"), "");
}

// The score is the show's own, by the current-show record's names, as its show data is:
// a file of another show, of another revision or planted under a name that sorts first
// never takes its place, and among several none of them named none is shown.
TEST_F(ScoreViewOnFiles, theShowsOwnScoreIsChosenByItsNamesElseTheOnlyOneAndNeverByItsPlaceInTheAlphabet) {
  struct Case {
    const char* name;
    std::vector<std::pair<QString, QColor>> files;
    QString chosen;  // empty: none
  };
  const std::vector<Case> cases = {
      {"the show's own beside a stranger typed in another case",
       {{"AAA.Score", Qt::red}, {"Co-Show.score", Qt::green}}, "Co-Show.score"},
      {"the show's own beside another revision's, which sorts first",
       {{"Co-Show Revised.score", Qt::red}, {"Co-Show.score", Qt::green}}, "Co-Show.score"},
      {"the only one, in another case and under other names", {{"x.SCORE", Qt::blue}}, "x.SCORE"},
      {"the only one beside a hidden one", {{".a.score", Qt::red}, {"Other-Show.score", Qt::blue}}, "Other-Show.score"},
      {"several, none of them named", {{"A.score", Qt::red}, {"b.SCORE", Qt::green}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden)) QFile::remove(Path(name));
    QColor expected;
    for (const auto& [name, colour] : c.files) {
      Write(name, TarOf({{"1.png", Png(colour)}}));
      if (name == c.chosen) expected = colour;
    }
    auto controller = Load();
    if (c.chosen.isEmpty()) {
      EXPECT_TRUE(controller->ScoreFilePath().isEmpty()) << controller->ScoreFilePath().toStdString();
      EXPECT_TRUE(Pages().isEmpty());
      const QString message = Text("scoreMessage");
      for (const auto& [name, colour] : c.files) EXPECT_TRUE(message.contains("\"" + name + "\"")) << message.toStdString();
      EXPECT_TRUE(message.contains("\"Co-Show.score\", which is not among them")) << message.toStdString();
    } else {
      EXPECT_EQ(QFileInfo(controller->ScoreFilePath()).fileName().toStdString(), c.chosen.toStdString());
      ASSERT_EQ(Pages().size(), 1);
      EXPECT_EQ(Shown(*controller, 1), expected);
      EXPECT_EQ(Text("scoreMessage"), "");
    }
  }
}

TEST_F(ScoreViewOnFiles, withoutAScoreFileTheItemGetsAnEmptyList) {
  auto controller = Load();
  EXPECT_TRUE(item->property("imageListModel").isValid());
  EXPECT_TRUE(Pages().isEmpty());
  EXPECT_EQ(Text("pageText"), "Page 1 of 0");
  EXPECT_EQ(Text("scoreMessage"), "");
}

TEST_F(ScoreViewOnFiles, aPageNotificationSetsTheZeroBasedIndex) {
  auto controller = Load();
  controller->SetCurrentPage(3);
  EXPECT_EQ(item->property("currentIndex").toInt(), 2);
  controller->SetCurrentPage(0);
  EXPECT_EQ(item->property("currentIndex").toInt(), -1);
}

// Scores that must not cost the show its window or its memory, nor take a good score's
// place when fetched: each page is judged from its entry's size and its image header
// before anything of it is inflated or decoded whole. The view shows the pages that pass,
// decoded to the size shown, and says of each other one why it is missing; the fetched
// file is refused, naming the page and why.
TEST_F(ScoreViewOnFiles, pagesOutsideTheBoundsShowAsMissingAndRefuseAFetchedScore) {
  const QByteArray blue = Png(Qt::blue);
  const QByteArray green = Png(Qt::green);
  struct Page {
    QColor colour;  // shown
    QString fault;  // else the start of what its box says
  };
  const Page kBlue{Qt::blue, {}}, kGreen{Qt::green, {}};
  struct Case {
    const char* name;
    std::function<QByteArray()> file;
    std::vector<Page> pages;
    QString message;  // what the view says of the score as a whole ("": nothing)
    QString refusal;  // the fetched file's refusal ("": it is taken)
  };
  const QString over = "more than the 64 MiB (67,108,864 bytes) an entry of a score may hold";
  const std::vector<Case> cases = {
      {"a 256 MiB page of zeros in a bzip2 archive of a kilobyte",
       [&] { return ZeroPageBomb({{"1.png", blue}}, "2.png", 256LL << 20); },
       {kBlue, {{}, "Page 2 (\"2.png\") cannot be shown: it holds 268,435,456 bytes, " + over + "."}},
       "The score \"Co-Show.score\" was not read to its end: the archive was not read past page \"2.png\".",
       "it is not a score: page \"2.png\" holds 268,435,456 bytes, " + over},
      {"a 1 GiB page of zeros",
       [&] { return ZeroPageBomb({{"1.png", blue}}, "2.png", 1LL << 30); },
       {kBlue, {{}, "Page 2 (\"2.png\") cannot be shown: it holds 1,073,741,824 bytes"}},
       "the archive was not read past page \"2.png\"", "page \"2.png\" holds 1,073,741,824 bytes"},
      {"an entry of a gigabyte before the pages", [&] { return ZeroPageBomb({}, "notes.txt", 1LL << 30); }, {},
       "was not read to its end: entry \"notes.txt\" holds 1,073,741,824 bytes, " + over,
       "it is not a score: entry \"notes.txt\" holds 1,073,741,824 bytes"},
      {"a page whose bytes are not an image",
       [&] { return TarOf({{"1.png", blue}, {"2.png", QByteArray(1234, 'x')}, {"3.png", green}}); },
       {kBlue,
        {{}, "Page 2 (\"2.png\") cannot be shown: it is not a PNG image: it does not begin with the PNG signature."},
        kGreen},
       "", "it is not a score: page \"2.png\" is not a PNG image: it does not begin with the PNG signature"},
      {"a page wider than a page may be",
       [&] { return TarOf({{"1.png", blue}, {"2.png", PngHeader(20000, 3000)}, {"3.png", green}}); },
       {kBlue,
        {{},
         QString::fromUtf8("Page 2 (\"2.png\") cannot be shown: it measures 20,000 \u00d7 3,000 px, more than the "
                           "16,384 px a score page may measure on a side.")},
        kGreen},
       "", "page \"2.png\" measures 20,000"},
      {"a page whose image header is damaged",
       [&] { return TarOf({{"1.png", PngHeader(800, 1000, true)}, {"2.png", green}}); },
       {{{}, "Page 1 (\"1.png\") cannot be shown: it is not a PNG image: its header is damaged."}, kGreen}, "",
       "page \"1.png\" is not a PNG image: its header is damaged"},
      // Judged by its header alone when fetched; it fails when it is shown.
      {"a page whose image data is damaged", [&] { return TarOf({{"1.png", PngHeader(800, 1000)}, {"2.png", green}}); },
       {{{}, "Page 1 cannot be shown: its image does not decode."}, kGreen}, "", ""},
      {"an archive cut short within its second page",
       [&] {
         const QByteArray tar = TarOf({{"1.png", blue}, {"2.png", green}});
         return Compressed(tar.left(512 + (blue.size() + 511) / 512 * 512 + 512 + 10), ARCHIVE_FILTER_GZIP);
       },
       {kBlue}, "the archive breaks off within \"2.png\"", "it is not a score: the archive breaks off within \"2.png\""},
      {"a file that is no archive", [] { return QByteArray("this is not a tar archive at all"); }, {},
       "was not read to its end: the archive does not open", "it is not a score: the archive does not open"},
      {"a name that would break the message's line", [&] { return TarOf({{"a\nb.png", QByteArray(10, 'x')}}); },
       {{{}, "Page 1 (\"a?b.png\") cannot be shown: it is not a PNG image"}}, "", "page \"a?b.png\" is not a PNG image"},
      // Pages inside the bounds, large or interlaced, show decoded to the size shown.
      {"large and interlaced pages inside the bounds",
       [&] {
         return TarOf({{"1.png", GreyPng(6000, 8000, 60, false)},
                       {"2.png", GreyPng(300, 400, 120, true)},
                       {"3.png", GreyPng(5000, 5000, 180, true)}});
       },
       {{QColor(60, 60, 60), {}}, {QColor(120, 120, 120), {}}, {QColor(180, 180, 180), {}}}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("Co-Show.score", c.file());
    QElapsedTimer took;
    took.start();
    const std::string refusal = vell::qt::FetchedShowFileRefusal("SCORE", Path("Co-Show.score").toStdString());
    // Refused from the header, not once inflated: a gigabyte of bzip2 takes many seconds.
    EXPECT_LT(took.elapsed(), 10000);
    if (c.refusal.isEmpty())
      EXPECT_EQ(refusal, "");
    else
      EXPECT_NE(QString::fromStdString(refusal).indexOf(c.refusal), -1) << refusal;

    auto controller = Load();
    ASSERT_EQ(Pages().size(), static_cast<qsizetype>(c.pages.size())) << Pages().join(", ").toStdString();
    for (size_t index = 0; index < c.pages.size(); ++index) {
      const int page = static_cast<int>(index) + 1;
      const Page& expected = c.pages[index];
      const QColor shown = Shown(*controller, page);
      const QString fault = Text("leftPageFault");
      if (expected.fault.isEmpty()) {
        EXPECT_EQ(fault, "") << "page " << page;
        EXPECT_EQ(shown, expected.colour) << "page " << page;
      } else {
        EXPECT_TRUE(fault.startsWith(expected.fault)) << "page " << page << ": " << fault.toStdString();
        // No page in its box, not even the one shown before it.
        for (const QColor page : {QColor(Qt::blue), QColor(Qt::green)}) EXPECT_NE(shown, page);
      }
    }
    const QString message = Text("scoreMessage");
    if (c.message.isEmpty())
      EXPECT_EQ(message, "");
    else
      EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
  }
}

// The most memory this process has held since the peak was last reset, in bytes.
qint64 PeakResidentBytes() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  return -1;
}

// Forgets the peak: from here on it counts from what is resident now.
void ResetPeakResident() {
  QFile clear("/proc/self/clear_refs");
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// A page of a few hundred kilobytes whose 100 text chunks inflate to almost 8 MB each, the
// most a chunk may hold: fetched, it is taken (nothing of it is read but its image); shown,
// it comes in as fast as any page, and the page asked for after it too, without the memory
// of its text.
TEST_F(ScoreViewOnFiles, aPageFullOfTextChunksIsTakenAndShowsAtOnceWithoutReadingThem) {
  const QByteArray page = WithTextChunks(GreyPng(200, 280, 90, false), 100, 7999000);
  Write("Co-Show.score", Compressed(TarOf({{"1.png", page}, {"2.png", Png(Qt::green)}}), ARCHIVE_FILTER_GZIP));
  EXPECT_EQ(vell::qt::FetchedShowFileRefusal("SCORE", Path("Co-Show.score").toStdString()), "");

  ResetPeakResident();
  const qint64 before = PeakResidentBytes();
  ASSERT_GT(before, 0);
  auto controller = Load();
  ASSERT_EQ(Pages().size(), 2);
  QElapsedTimer took;
  took.start();
  controller->SetCurrentPage(1);
  // The next page asked for while the first may still be read.
  controller->SetCurrentPage(2);
  EXPECT_EQ(Shown(*controller, 2), QColor(Qt::green));
  EXPECT_EQ(Shown(*controller, 1), QColor(90, 90, 90));
  EXPECT_EQ(Text("leftPageFault"), "");
  EXPECT_LT(took.elapsed(), 3000);
  EXPECT_LT(PeakResidentBytes() - before, 128LL << 20) << "bytes more at the peak";
}

// The page URLs the window's images are reading now (status Loading).
QStringList Reading(QObject* item) {
  QStringList urls;
  for (QObject* image : item->findChildren<QObject*>())
    if (image->inherits("QQuickImage") && image->property("status").toInt() == 2)
      urls << image->property("source").toString();
  return urls;
}

// A page of grey noise, slow to decode as a scan is.
QByteArray NoisePage(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_Grayscale8);
  quint32 state = static_cast<quint32>(seed) * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      row[x] = static_cast<uchar>(96 + (state >> 28));
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG", 10);
  return bytes;
}

// In the single-page view a turn reads the page turned to and nothing else until it shows;
// then the next page is read ahead, so that a turn forward, from either parity, finds it.
TEST_F(ScoreViewOnFiles, aTurnInTheSinglePageViewReadsThePageFirstAndTheNextOnlyOnceItShows) {
  Entries entries;
  for (int page = 1; page <= 7; ++page) entries.push_back({std::to_string(page) + ".png", NoisePage(2400, 3200, page)});
  Write("Co-Show.score", TarOf(entries));
  auto controller = Load();
  ASSERT_EQ(Pages().size(), 7);
  auto* shown = Child(item, "leftPage");
  QObject* ahead = Child(item, "readAheadPage");
  const auto showing = [&](QObject* image, int page) {
    return image->property("source").toString() == Pages()[page - 1] && image->property("status").toInt() == 1;
  };
  // The first page and the one read ahead of it settled.
  ASSERT_TRUE(WaitFor([&] { return showing(shown, 1) && showing(ahead, 2); }, 20000));
  // Turned to from the page before it, and from two pages back.
  for (int page : {2, 5}) {
    SCOPED_TRACE(page);
    const QString url = Pages()[page - 1];
    controller->SetCurrentPage(static_cast<unsigned>(page));
    QStringList others;
    EXPECT_TRUE(WaitFor([&] {
      if (showing(shown, page)) return true;
      for (const QString& reading : Reading(item))
        if (reading != url && !others.contains(reading)) others << reading;
      return false;
    }, 20000));
    EXPECT_TRUE(others.isEmpty()) << "read with it: " << others.join(", ").toStdString();
    EXPECT_TRUE(WaitFor([&] { return showing(ahead, page + 1); }, 20000)) << "the next page read ahead";
    QElapsedTimer took;
    took.start();
    controller->SetCurrentPage(static_cast<unsigned>(page + 1));
    EXPECT_TRUE(WaitFor([&] { return showing(shown, page + 1); }, 20000));
    EXPECT_LT(took.elapsed(), 300) << "the turn forward to the page read ahead";
  }
}

// A page that takes seconds to decode holds neither the page asked for after it nor its
// own next showing: in the two-page view its facing page shows while it still decodes,
// and once shown it comes back at once.
TEST_F(ScoreViewOnFiles, aSlowPageHoldsNeitherThePageBesideItNorItsNextShowing) {
  Write("Co-Show.score", TarOf({{"1.png", Png(Qt::blue)},
                                {"2.png", GreyPng(16384, 16384, 70, false)},
                                {"3.png", Png(Qt::green)},
                                {"4.png", Png(Qt::blue)},
                                {"5.png", Png(Qt::blue)}}));
  auto controller = Load();
  ASSERT_EQ(Pages().size(), 5);
  item->setProperty("twoUpMode", true);
  auto* left = qobject_cast<QQuickItem*>(Child(item, "leftPage"));
  auto* right = qobject_cast<QQuickItem*>(Child(item, "rightPage"));
  const auto showing = [&](QQuickItem* box, int page) {
    return box->property("source").toString() == Pages()[page - 1] && box->property("status").toInt() == 1;
  };
  controller->SetCurrentPage(2);
  QElapsedTimer took;
  took.start();
  EXPECT_TRUE(WaitFor([&] { return showing(right, 3); }, 60000));
  EXPECT_LT(took.elapsed(), 1500) << "page 3 beside the slow page 2";
  EXPECT_FALSE(showing(left, 2)) << "page 2 decoded too fast to tell";
  ASSERT_TRUE(WaitFor([&] { return showing(left, 2); }, 120000));
  QTest::qWait(50);
  const auto colourOf = [&](QQuickItem* box) {
    const QPointF centre = box->mapToScene(QPointF(box->width() * 0.75, box->height() / 2));
    return window->grabWindow().pixelColor(centre.toPoint());
  };
  EXPECT_EQ(colourOf(left), QColor(70, 70, 70));
  EXPECT_EQ(colourOf(right), QColor(Qt::green));

  controller->SetCurrentPage(4);
  ASSERT_TRUE(WaitFor([&] { return showing(left, 4) && showing(right, 5); }, 20000));
  took.restart();
  controller->SetCurrentPage(2);
  EXPECT_TRUE(WaitFor([&] { return showing(left, 2); }, 120000));
  EXPECT_LT(took.elapsed(), 1000) << "page 2 shown again";
}

// A scanned score stands for large entries: every page after 64 MiB of scans that are no
// pages, so that reaching the last pages from the archive's start costs seconds. A page turned
// back, and a jump from the last page to the first, show within a second once the score
// was listed; the next start lists it without inflating it again; a changed score, or a
// kept copy that does not read, is read anew.
class ScoreOfLargeEntries : public ScoreViewOnFiles {
 protected:
  static QByteArray Score(const std::vector<QColor>& colours) {
    std::vector<LargeEntry> entries;
    for (size_t index = 0; index < colours.size(); ++index) {
      const std::string number = std::to_string(index + 1);
      entries.push_back({"scan-" + number + ".raw", {}, kScanBytes});
      entries.push_back({number + ".png", Png(colours[index]), 0});
    }
    return ArchiveOfLargeEntries(entries);
  }

  // Milliseconds from the page notification to the page in its box, in its colour.
  qint64 TurnTo(vell::qt::ScoreViewController& controller, int page, QColor colour) {
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(Shown(controller, page), colour) << "page " << page;
    return took.elapsed();
  }

  // The listing of a new controller, as a start makes it, in milliseconds.
  qint64 Start(std::unique_ptr<vell::qt::ScoreViewController>& controller) {
    controller.reset();
    QElapsedTimer took;
    took.start();
    controller = Load();
    return took.elapsed();
  }

  static constexpr qint64 kScanBytes = 64LL << 20;
  static constexpr int kPages = 24;
  static constexpr qint64 kBoundMs = 1000;
  const std::vector<QColor> colours = [] {
    std::vector<QColor> list;
    for (int page = 0; page < kPages; ++page) list.push_back(QColor(QColor::fromHsv(page * 359 / kPages, 255, 255).rgb()));
    return list;
  }();
};

TEST_F(ScoreOfLargeEntries, aPageTurnedBackOrToTheFirstShowsWithinASecond) {
  Write("Co-Show.score", Score(colours));
  std::unique_ptr<vell::qt::ScoreViewController> controller;
  Start(controller);
  ASSERT_EQ(Pages().size(), kPages);
  TurnTo(*controller, kPages, colours[kPages - 1]);
  EXPECT_LT(TurnTo(*controller, kPages - 1, colours[kPages - 2]), kBoundMs) << "one page back";
  EXPECT_LT(TurnTo(*controller, kPages - 2, colours[kPages - 3]), kBoundMs) << "another page back";
  TurnTo(*controller, kPages, colours[kPages - 1]);
  EXPECT_LT(TurnTo(*controller, 1, colours[0]), kBoundMs) << "from the last page to the first";
  EXPECT_LT(TurnTo(*controller, kPages / 2, colours[kPages / 2 - 1]), kBoundMs) << "a jump forward";
}

TEST_F(ScoreOfLargeEntries, theNextStartListsTheScoreWithoutInflatingItAndAChangedScoreIsReadAnew) {
  Write("Co-Show.score", Score(colours));
  std::unique_ptr<vell::qt::ScoreViewController> controller;
  Start(controller);
  ASSERT_EQ(Pages().size(), kPages);
  EXPECT_LT(Start(controller), kBoundMs) << "the second start";
  ASSERT_EQ(Pages().size(), kPages);
  EXPECT_EQ(Text("scoreMessage"), "");
  EXPECT_LT(TurnTo(*controller, kPages - 1, colours[kPages - 2]), kBoundMs);

  // The score replaced by one of other pages, of the same size.
  std::vector<QColor> others(colours.rbegin(), colours.rend());
  Write("Co-Show.score", Score(others));
  Start(controller);
  ASSERT_EQ(Pages().size(), kPages);
  TurnTo(*controller, 1, others[0]);
  TurnTo(*controller, kPages, others[kPages - 1]);

  // The kept files spoiled, the pages' first, then the index: never the spoiled bytes
  // shown, and a spoiled index has the score read anew.
  const QString cache = QDir(folder.path()).filePath("cache/arbor_deck/score_pages");
  for (const QString pattern : {"pages-*", "index.json"}) {
    SCOPED_TRACE(pattern.toStdString());
    QDirIterator kept(cache, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    ASSERT_TRUE(kept.hasNext());
    while (kept.hasNext()) {
      QFile file(kept.next());
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      file.write(QByteArray(16, 'x'));
    }
    Start(controller);
    ASSERT_EQ(Pages().size(), kPages);
    if (pattern == "index.json") EXPECT_EQ(Text("scoreMessage"), "");
    TurnTo(*controller, 1, others[0]);
    TurnTo(*controller, kPages - 1, others[kPages - 2]);
    // Damaged kept pages are made again.
    if (pattern != "index.json")
      EXPECT_TRUE(WaitFor([&] { return Text("scoreMessage").contains("were made again"); }, 60000));
  }
}

// Kept pages damaged on disk in place, at their size (their index still matches): the
// pages show from the score at once, and the pack is made again, once, and said.
TEST_F(ScoreOfLargeEntries, keptPagesDamagedOnDiskAreMadeAgainOnceAndSaid) {
  Write("Co-Show.score", Score(colours));
  std::unique_ptr<vell::qt::ScoreViewController> controller;
  Start(controller);
  ASSERT_EQ(Pages().size(), kPages);
  EXPECT_FALSE(QDir(QDir(folder.path()).filePath("data/arbor_deck/score_pages")).exists())
      << "the kept pages belong in the cache folder";
  const QString cache = QDir(folder.path()).filePath("cache/arbor_deck/score_pages");
  const auto packs = [&] {
    QStringList found;
    QDirIterator kept(cache, {"pages-*.pack"}, QDir::Files, QDirIterator::Subdirectories);
    while (kept.hasNext()) found << kept.next();
    return found;
  };
  ASSERT_EQ(packs().size(), 1);
  const QString damaged = packs().front();
  {
    QFile pack(damaged);
    ASSERT_TRUE(pack.open(QIODevice::ReadWrite));
    const QByteArray spoiled(static_cast<qsizetype>(pack.size()), 'x');
    ASSERT_EQ(pack.write(spoiled), spoiled.size());
  }
  Start(controller);
  ASSERT_EQ(Pages().size(), kPages);
  EXPECT_LT(TurnTo(*controller, kPages, colours[kPages - 1]), kBoundMs) << "the last page, its kept copy damaged";
  const QString said = "The score's kept pages were damaged on disk; they were made again from the score.";
  EXPECT_TRUE(WaitFor([&] { return Text("scoreMessage") == said; }, 60000)) << Text("scoreMessage").toStdString();
  EXPECT_LT(TurnTo(*controller, kPages - 1, colours[kPages - 2]), kBoundMs);
  EXPECT_LT(TurnTo(*controller, 1, colours[0]), kBoundMs);
  ASSERT_EQ(packs().size(), 1);
  EXPECT_NE(packs().front(), damaged);
  // The next start reads the pages made again, in time and without a word.
  EXPECT_LT(Start(controller), kBoundMs) << "the start after";
  EXPECT_EQ(Text("scoreMessage"), "");
  EXPECT_LT(TurnTo(*controller, kPages - 2, colours[kPages - 3]), kBoundMs);
}

// The kept pages of scores no longer shown give way, the least recently used first, so
// that all kept pages together take at most 4 GiB.
TEST_F(ScoreViewOnFiles, keptPagesOfOtherScoresArePrunedLeastRecentlyUsedFirst) {
  const QString cache = QDir(folder.path()).filePath("cache/arbor_deck/score_pages");
  // Two other scores' kept pages of 3 GiB each (sparse files), the first used a day before
  // the second.
  const auto keep = [&](const QString& name, int daysAgo) {
    const QString kept = QDir(cache).filePath(name);
    EXPECT_TRUE(QDir().mkpath(kept));
    QFile pack(QDir(kept).filePath("pages-0123456789abcdef.pack"));
    EXPECT_TRUE(pack.open(QIODevice::WriteOnly) && pack.resize(3LL << 30));
    QFile index(QDir(kept).filePath("index.json"));
    EXPECT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("{}");
    index.flush();
    index.setFileTime(QDateTime::currentDateTime().addDays(-daysAgo), QFileDevice::FileModificationTime);
    return kept;
  };
  const QString older = keep("older", 2);
  const QString newer = keep("newer", 1);
  Write("Co-Show.score", TarOf({{"1.png", Png(Qt::blue)}}));
  auto controller = Load();
  EXPECT_EQ(Shown(*controller, 1), QColor(Qt::blue));
  EXPECT_FALSE(QFileInfo::exists(older)) << "the least recently used";
  EXPECT_TRUE(QFileInfo::exists(newer));
  EXPECT_EQ(QDir(cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2) << "the score's own and the newer";
}

// A disk too small for the score's kept pages, shared by the data folder (the show, its
// edit logs) and the cache folder, as a home folder on one small disk is: the pages are
// not written to fill it (an edit log saved while the score is listed is saved), the
// operator is told why they are not kept, and a page turn back reads the score through its
// index, never inflating it from its start.
class ScoreOnASmallDisk : public ScoreOfLargeEntries {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    if (::mount("tmpfs", QFile::encodeName(folder.path()).constData(), "tmpfs", 0, "size=64m") != 0)
      GTEST_SKIP() << "a small disk of the test's own cannot be mounted here: " << std::strerror(errno);
    mounted = true;
    ScoreOfLargeEntries::SetUp();
  }
  void TearDown() override {
    if (mounted) ::umount2(QFile::encodeName(folder.path()).constData(), MNT_DETACH);
  }

  bool mounted = false;
};

TEST_F(ScoreOnASmallDisk, theKeptPagesLeaveRoomForTheEditLogsAndTurnsReadTheScoreThroughItsIndex) {
  // 24 scanned pages of about 1.5 MB, far apart in the archive: the score takes about
  // 36 MB of the 64 MiB disk, its pages as much again.
  std::vector<LargeEntry> entries;
  for (int page = 1; page <= kPages; ++page) {
    entries.push_back({"scan-" + std::to_string(page) + ".raw", {}, kScanBytes});
    entries.push_back({std::to_string(page) + ".png", NoisePage(1400, 2000, page), 0});
  }
  Write("Co-Show.score", ArchiveOfLargeEntries(entries));
  const QString logs = QDir(folder.path()).filePath("data/arbor_deck");
  ASSERT_TRUE(QDir().mkpath(logs));

  auto controller = std::make_unique<vell::qt::ScoreViewController>(item, nullptr, show, &engine);
  controller->UpdateImages();
  // The operator saves the edit log again and again while the score is listed.
  int saves = 0;
  QStringList failed;
  while (item->property("scoreMessage").toString() == kReading) {
    QSaveFile log(QDir(logs).filePath("Co-Show_1.0.logdata"));
    if (!log.open(QIODevice::WriteOnly) || log.write(QByteArray(1 << 20, 'e')) != (1 << 20) || !log.commit())
      failed << log.errorString();
    ++saves;
    QTest::qWait(20);
  }
  EXPECT_GT(saves, 0);
  EXPECT_TRUE(failed.isEmpty()) << failed.size() << " of " << saves << " saves failed: " << failed.join("; ").toStdString();
  ASSERT_EQ(Pages().size(), kPages);
  const QString message = Text("scoreMessage");
  EXPECT_TRUE(message.startsWith("Only 0 of the score's 24 pages are kept on this disk for quick turns (")) << message.toStdString();
  EXPECT_TRUE(message.contains("and 1 GiB (or a tenth of the disk, whichever is larger) is left free there for edit logs "
                               "and updates); the others are read from the score through its index."))
      << message.toStdString();
  EXPECT_FALSE(message.contains("Unknown error"));

  // Grey noise around 103: each page turned to shows.
  const auto turn = [&](int page) {
    QElapsedTimer took;
    took.start();
    const QColor shown = Shown(*controller, page);
    EXPECT_NEAR(shown.red(), 103, 12) << "page " << page;
    return took.elapsed();
  };
  turn(kPages);
  EXPECT_LT(turn(kPages - 1), kBoundMs) << "one page back";
  EXPECT_LT(turn(1), kBoundMs) << "from the last page to the first";
  EXPECT_LT(turn(kPages - 2), kBoundMs) << "a jump forward";
}

// A few megabytes of bzip2 that inflate past the 2 GiB a whole score may hold, every entry
// within its own bound: refused when fetched, and on disk the pages before the bound show
// and the view names the bound.
TEST_F(ScoreViewOnFiles, anArchiveThatInflatesPastTheWholeBoundIsRefusedAndNamed) {
  std::vector<LargeEntry> entries{{"1.png", Png(Qt::blue), 0}};
  for (int scan = 1; scan <= 33; ++scan) entries.push_back({"scan-" + std::to_string(scan) + ".raw", {}, 64LL << 20});
  entries.push_back({"2.png", Png(Qt::green), 0});
  Write("Co-Show.score", ArchiveOfLargeEntries(entries));
  const QString bound = "it inflates to more than the 2 GiB (2,147,483,648 bytes) a whole score may hold";
  const std::string refusal = vell::qt::FetchedShowFileRefusal("SCORE", Path("Co-Show.score").toStdString());
  EXPECT_EQ(QString::fromStdString(refusal), "it is not a score: " + bound + "; it was not read past \"scan-32.raw\"");
  auto controller = Load();
  ASSERT_EQ(Pages().size(), 1);
  EXPECT_EQ(Shown(*controller, 1), QColor(Qt::blue));
  EXPECT_EQ(Text("scoreMessage"),
            "The score \"Co-Show.score\" was not read to its end: " + bound + "; it was not read past \"scan-32.raw\".");
}

// A score may hold at most 2,000 pages: the pages after them are not read, and the view
// says so.
TEST_F(ScoreViewOnFiles, pagesPastTheTwoThousandthAreNotReadAndTheViewSaysSo) {
  Entries entries;
  const QByteArray page = Png(Qt::blue, QSize(4, 4));
  for (int number = 1; number <= 2001; ++number) entries.push_back({std::to_string(number) + ".png", page});
  Write("Co-Show.score", TarOf(entries));
  const std::string refusal = vell::qt::FetchedShowFileRefusal("SCORE", Path("Co-Show.score").toStdString());
  EXPECT_NE(refusal.find("it is not a score: it holds more than the 2,000 pages a score may hold"), std::string::npos)
      << refusal;
  auto controller = Load();
  EXPECT_EQ(Pages().size(), 2000);
  EXPECT_TRUE(Text("scoreMessage")
                  .contains("it holds 2,001 pages, more than the 2,000 a score may hold; page 2,001 (\"2001.png\") was "
                            "not read"))
      << Text("scoreMessage").toStdString();
  EXPECT_EQ(Shown(*controller, 2000), QColor(Qt::blue));
}

// An archive that stores its pages last to first: the pages kept under the bound are the
// first 2,000 in page order, and the view names the others by their page numbers.
TEST_F(ScoreViewOnFiles, pagesPastTheBoundAreTheLastInPageOrderWhereverTheArchiveStoresThem) {
  Entries entries;
  const QByteArray blue = Png(Qt::blue, QSize(4, 4));
  for (int number = 2300; number >= 1; --number)
    entries.push_back({std::to_string(number) + ".png", number == 1 ? Png(Qt::red, QSize(4, 4))
                                                        : number == 2000 ? Png(Qt::green, QSize(4, 4))
                                                                         : blue});
  Write("Co-Show.score", Compressed(TarOf(entries), ARCHIVE_FILTER_GZIP));
  auto controller = Load();
  EXPECT_EQ(Pages().size(), 2000);
  EXPECT_EQ(Text("scoreMessage"),
            "The score \"Co-Show.score\" was not read to its end: it holds 2,300 pages, more than the 2,000 a score may "
            "hold; pages 2,001 to 2,300 (from \"2001.png\") were not read.");
  EXPECT_EQ(Shown(*controller, 1), QColor(Qt::red));
  EXPECT_EQ(Shown(*controller, 2000), QColor(Qt::green));
  EXPECT_EQ(Text("pageText"), "Page 2000 of 2000");
}

// A score whose entries are none of them pages shows none and says why, in the words the
// download refuses it with.
TEST_F(ScoreViewOnFiles, aScoreWithoutPageEntriesSaysWhyItShowsNone) {
  const QString why = "no page could be read from it; a page is an entry whose name ends in \".png\" (in small "
                      "letters) and does not begin with \".\"";
  const std::vector<std::pair<const char*, Entries>> cases = {
      {"JPEG files", {{"1.jpg", Png(Qt::blue)}, {"2.jpg", Png(Qt::green)}}},
      {"capital letters", {{"1.PNG", Png(Qt::blue)}, {"2.PNG", Png(Qt::green)}}},
      {"stored under ./", {{"./1.png", Png(Qt::blue)}, {"./2.png", Png(Qt::green)}}},
  };
  for (const auto& [name, entries] : cases) {
    SCOPED_TRACE(name);
    Write("Co-Show.score", Compressed(TarOf(entries), ARCHIVE_FILTER_GZIP));
    EXPECT_EQ(QString::fromStdString(vell::qt::FetchedShowFileRefusal("SCORE", Path("Co-Show.score").toStdString())),
              "it is not a score: " + why);
    auto controller = Load();
    EXPECT_TRUE(Pages().isEmpty());
    EXPECT_EQ(Text("pageText"), "Page 1 of 0");
    EXPECT_EQ(Text("scoreMessage"), "The score \"Co-Show.score\" shows no page: " + why + ".");
  }
}

TEST(ScorePageNumbers, areTheDigitsRightBeforeTheExtension) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"12.png", 12},          {"score/page-007.png", 7}, {"cover.png", 0},
      {"2a.png", 0},           {"part1.2.png", 2},        {"99999999999.png", 0},
  };
  for (const auto& [name, number] : cases)
    EXPECT_EQ(vell::qt::ScoreViewController::PageNumberFromName(name), number) << name;
}

}  // namespace
