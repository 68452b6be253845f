// The event-log report of the demo show, exported through the real main window
// and checked in the PDF file the way a reader sees it: A4, the margins kept,
// fonts at their true size and proportions, vector images only, and the
// failures the operator is told about.
#include <QDirIterator>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

#include "cl/change_log.h"
#include "cl/events.h"
#include "export_manager.h"
#include "responsive_menu_controller.h"
#include "shell_on_demo_show_fixture.h"

using namespace shell_test;

namespace {

struct Word {
  QString text;
  double xMin, yMin, xMax, yMax;
  double Width() const { return xMax - xMin; }
  double Height() const { return yMax - yMin; }
};

QString RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return "FAILED: " + process.readAllStandardError();
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The words of the first page with their boxes, in points from the top left.
std::vector<Word> Words(const QString& pdf, bool allPages = true) {
  QStringList arguments = {"-bbox"};
  if (!allPages) arguments << "-f" << "1" << "-l" << "1";
  QXmlStreamReader xml(RunTool("pdftotext", arguments << pdf << "-"));
  std::vector<Word> words;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("word")) {
      const auto a = xml.attributes();
      Word word{QString(), a.value("xMin").toDouble(), a.value("yMin").toDouble(), a.value("xMax").toDouble(),
                a.value("yMax").toDouble()};
      word.text = xml.readElementText();
      words.push_back(word);
    }
  }
  return words;
}

const Word* Find(const std::vector<Word>& words, const QString& text) {
  const auto found = std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == text; });
  return found == words.end() ? nullptr : &*found;
}

// A word drawn with QPainter::drawText in the report's font at `points`,
// on the same writer settings: the reference of its proportions.
Word ReferenceWord(const QString& text, double points, bool bold, const QString& folder) {
  const QString path = folder + "/reference.pdf";
  {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(1000);
    writer.setPageMargins(QMarginsF(0.75, 0.75, 0.75, 0.75), QPageLayout::Inch);
    QPainter painter(&writer);
    QFont font("Arial");
    font.setPixelSize(qRound(points * 1000 / 72));
    font.setBold(bold);
    painter.setFont(font);
    painter.drawText(QPointF(1000, 2000), text);
  }
  const auto words = Words(path);
  return words.empty() ? Word{} : words.front();
}

// Height of a line of the report's font at `points`, as the writer lays it out
// (pixel size at its resolution), in points.
double FontHeight(double points, bool bold) {
  QFont font("Arial");
  font.setPixelSize(qRound(points * 1000 / 72));
  font.setBold(bold);
  const QFontMetricsF metrics(font);
  return (metrics.ascent() + metrics.descent()) * 72 / 1000;
}

class ReportOnTheDemoShow : public ShellOnTheDemoShow {
 protected:
  QString Target(const QString& name = "report.pdf") { return folder.filePath(name); }
  void Export(const QString& path) { Emit("exportChangelogClicked", Q_ARG(QUrl, QUrl::fromLocalFile(path))); }

  QTemporaryDir folder;
};

}  // namespace

TEST_F(ReportOnTheDemoShow, theMenuEntryFollowsTheEditPermissionAlone) {
  QObject* menu = Window("menu").value<QObject*>();
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->property("eventLogWindowsAvailable").isValid());
  EXPECT_TRUE(menu->property("isAdmin").toBool());
  main->SetAdminPermission(false);
  EXPECT_FALSE(menu->property("isAdmin").toBool());
}

TEST_F(ReportOnTheDemoShow, theDemoShowPrintsAsAnA4ReportWithItsEditsMarkersStatesAndDestinations) {
  const QString pdf = Target();
  Export(pdf);
  ASSERT_TRUE(QFileInfo::exists(pdf));
  EXPECT_EQ(FindWindowWithTitle("Export Failed"), nullptr);

  const QString info = RunTool("pdfinfo", {pdf});
  EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+595 x 842 pts"))) << info.toStdString();
  // The icons and the logo are vectors: no raster image anywhere.
  const QStringList images = RunTool("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(images.size(), 2) << images.join('\n').toStdString();  // the list's two header lines

  const QString text = RunTool("pdftotext", {"-layout", pdf, "-"});
  for (const char* expected :
       {"Event Log Summary", "Demo Show", "Brindlewick Players", "Song 1: Overture", "Song 5: Finale",
        "Letter A", "Send \"/demo/cue 1\" to \"Demo OSC listener\"", "Playback State:", "Network Paths",
        "Demo OSC listener", "127.0.0.1"}) {
    EXPECT_TRUE(text.contains(expected)) << expected;
  }
  const QString port = QString::number(main->OscListenPort());
  EXPECT_TRUE(text.contains(QRegularExpression("Osc Listening Port: +" + port))) << text.toStdString();

  // Every word lies inside the 0.75 inch margins.
  const auto words = Words(pdf);
  ASSERT_GT(words.size(), 50u);
  for (const Word& w : words) {
    EXPECT_GE(w.xMin, 54 - 0.5) << w.text.toStdString();
    EXPECT_GE(w.yMin, 54 - 0.5) << w.text.toStdString();
    EXPECT_LE(w.xMax, 595 - 54 + 0.5) << w.text.toStdString();
    EXPECT_LE(w.yMax, 842 - 54 + 0.5) << w.text.toStdString();
  }

  // The title at 22 pt bold and the body at 9 pt: true heights, and the same
  // width-to-height proportion as the font drawn directly.
  const Word* title = Find(words, "Summary");
  const Word* body = Find(words, "Overture");
  ASSERT_NE(title, nullptr);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(title->Height(), FontHeight(22, true), FontHeight(22, true) * 0.03);
  EXPECT_NEAR(body->Height(), FontHeight(9, false), FontHeight(9, false) * 0.03);
  const Word referenceTitle = ReferenceWord("Summary", 22, true, folder.path());
  const Word referenceBody = ReferenceWord("Overture", 9, false, folder.path());
  ASSERT_GT(referenceTitle.Height(), 0);
  EXPECT_NEAR(title->Width() / title->Height(), referenceTitle.Width() / referenceTitle.Height(), 0.03 * referenceTitle.Width() / referenceTitle.Height());
  EXPECT_NEAR(body->Width() / body->Height(), referenceBody.Width() / referenceBody.Height(), 0.03 * referenceBody.Width() / referenceBody.Height());
}

TEST_F(ReportOnTheDemoShow, theMenusExportRequestWritesTheReportToo) {
  vell::qt::ResponsiveMenuController* menu = main->GetMenu();
  ASSERT_NE(menu, nullptr);
  const QString pdf = Target("from-menu.pdf");
  emit menu->ExportChangelogClicked(QUrl::fromLocalFile(pdf));
  EXPECT_TRUE(QFileInfo::exists(pdf));
}

TEST_F(ReportOnTheDemoShow, aTargetThatCannotBeWrittenIsReportedAndLeavesNoFile) {
  const QString pdf = Target("missing-folder/report.pdf");
  Export(pdf);
  QObject* failed = WaitForDialog("Export Failed");
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(failed->property("text").toString().contains(pdf)) << failed->property("text").toString().toStdString();
  EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST_F(ReportOnTheDemoShow, aFailureOfThePlayerIsReportedAndTheProgramStaysUp) {
  const QString pdf = Target();
  player->Shutdown();
  Export(pdf);
  QObject* failed = WaitForDialog("Export Failed");
  ASSERT_NE(failed, nullptr);
  EXPECT_FALSE(failed->property("text").toString().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(pdf));
  EXPECT_TRUE(window->isVisible());
}

// With the main window loaded (and with it the widgets module), an image the
// report has no drawing for prints as nothing, not as a raster placeholder.
TEST_F(ReportOnTheDemoShow, imagesWithoutADrawingPrintNothingWhileTheMainWindowIsLoaded) {
  const QString html =
      "<html><body><p>Click <img src='notehead-5' style='height:10pt; width:auto;'/> and "
      "<img src=''> and <img src='icon-unknown'> and <img src='icon-vamp'></p></body></html>";
  // Printed plainly, the same page carries the placeholder bitmap.
  const QString plain = Target("plain.pdf");
  {
    QPdfWriter writer(plain);
    QTextDocument document;
    document.setHtml(html);
    document.print(&writer);
  }
  EXPECT_GT(RunTool("pdfimages", {"-list", plain}).split('\n', Qt::SkipEmptyParts).size(), 2);

  const QString pdf = Target("unmapped.pdf");
  vell::qt::ExportManager::PrintToPdf(html, pdf, "Arbor|Deck");
  const QStringList images = RunTool("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(images.size(), 2) << images.join('\n').toStdString();
  EXPECT_TRUE(RunTool("pdftotext", {pdf, "-"}).contains("Click"));
}

namespace {

// Song 1's log with long values: one word longer than the page is wide, a long
// sentence, an OSC cue whose message is one long word, sent to a destination whose
// name is one long word too.
class ReportWithLongValues : public ReportOnTheDemoShow {
 protected:
  void BeforeLaunch() override {
    QDirIterator logs(installation->ShowFolder(), {"*.logdata"}, QDir::Files, QDirIterator::Subdirectories);
    int edited = 0;
    while (logs.hasNext()) {
      const std::string path = logs.next().toStdString();
      CL::ChangeLog log(path);
      CL::SongLog& one = log.SongLogFor("1");
      one.Append(std::make_shared<CL::Marker>(960u + 2 * 3840u, std::string(kWordLength, 'Z'), "long-word"));
      std::string sentence;
      for (int i = 0; i < 40; ++i) sentence += "wrapping ";
      one.Append(std::make_shared<CL::Marker>(960u + 3 * 3840u, sentence + "ends", "long-sentence"));
      log.networks.emplace_back("long-net", std::string(kWordLength, 'J'), "127.0.0.1", 9000, 0);
      one.Append(std::make_shared<CL::Osc>(960u + 4 * 3840u, "long-osc",
                                           CL::OscProperties("/" + std::string(kWordLength, 'Q'), "long-net")));
      log.SaveToFile(path);
      ++edited;
    }
    ASSERT_GT(edited, 0);
  }
  // How often a letter that only the long words hold is printed.
  static int LettersShown(const std::vector<Word>& words, QChar letter) {
    int count = 0;
    for (const Word& w : words) count += static_cast<int>(w.text.count(letter));
    return count;
  }
  static constexpr std::size_t kWordLength = 300;
};

}  // namespace

// A value too long for its cell wraps inside it: every word stays within the
// margins, nothing is cut off, and the other columns keep their words whole.
TEST_F(ReportWithLongValues, longValuesWrapInsideTheirCellsAndNothingIsCut) {
  const QString pdf = Target();
  Export(pdf);
  ASSERT_TRUE(QFileInfo::exists(pdf));
  const auto words = Words(pdf);
  ASSERT_GT(words.size(), 50u);
  for (const Word& w : words) {
    EXPECT_GE(w.xMin, 54 - 0.5) << w.text.toStdString();
    EXPECT_LE(w.xMax, 595 - 54 + 0.5) << w.text.toStdString();
  }
  const struct {
    QChar letter;
    int times;
    const char* value;
  } longWords[] = {{'Z', 1, "the marker's text"},
                   {'Q', 1, "the OSC message"},
                   {'J', 2, "the destination's name, in its table and in the cue's value"}};
  for (const auto& word : longWords) {
    SCOPED_TRACE(word.value);
    EXPECT_EQ(LettersShown(words, word.letter), word.times * static_cast<int>(kWordLength));
  }
  EXPECT_EQ(std::count_if(words.begin(), words.end(), [](const Word& w) { return w.text == "wrapping"; }), 40);
  // The other cells of the rows are not squeezed to a letter a line.
  for (const char* whole : {"Marker", "Osc", "Type", "Value", "Name", "Address"})
    EXPECT_NE(Find(words, whole), nullptr) << whole;
  // The songs in the order the report gives them, in the contents and as headings.
  QStringList songs;
  for (const auto& match : QRegularExpression("Song (\\d+):").globalMatch(RunTool("pdftotext", {pdf, "-"})))
    songs << match.captured(1);
  EXPECT_EQ(songs.join(' ').toStdString(), "1 2 3 4 5 1 2 3 4 5");
}
