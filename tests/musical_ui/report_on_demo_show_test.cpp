// The event-log report of the demo show, exported through the real main window
// and checked in the PDF file the way a reader sees it: A4, the margins kept,
// fonts at their true size and proportions, vector images only, and the
// failures the operator is told about.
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
