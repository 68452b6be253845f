// The score view over real score files: which file is the show's score, which entries
// are pages and in which order, what a broken or hostile file leaves, and what the
// operator sees of it in the real ScoreView of a window. The same files go through the
// check a score fetched at start must pass.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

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
    // The program's page cache goes under the data folder: the test's own.
    qputenv("XDG_DATA_HOME", QDir(folder.path()).filePath("data").toUtf8());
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
  const QString cache = QDir(folder.path()).filePath("data/arbor_deck/score_pages");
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
    EXPECT_EQ(Text("scoreMessage"), "");
    TurnTo(*controller, 1, others[0]);
    TurnTo(*controller, kPages - 1, others[kPages - 2]);
  }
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
  EXPECT_TRUE(Text("scoreMessage").contains("it holds more than the 2,000 pages a score may hold; page \"2001.png\""))
      << Text("scoreMessage").toStdString();
  EXPECT_EQ(Shown(*controller, 2000), QColor(Qt::blue));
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
