// Printing of the event-log report: the image map over the program's own
// resources, inline SVG objects in place of images, their drawing, the PDF
// file written whole or not at all, and the print on a thread of its own.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <stdexcept>

#include "export_manager.h"
#include "report_print_job.h"
#include "svg_inline_object.h"

using vell::qt::ExportManager;
using vell::qt::ReportPrintJob;
using vell::qt::SvgInlineObject;

namespace {

// Exercises report printing at three levels: the image map and inline SVG objects directly, whole
// PDFs written by ExportManager, and the same print run by ReportPrintJob. The drawing tests call
// the object without a document and judge the result by pixels on a small white image. The
// document test reads key and size back from the character formats that replaced the images.
// Finished PDFs are inspected with the external tools pdfinfo, pdftotext and pdfimages, which must
// be installed.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  // An exception rather than an ASSERT, because gtest's fatal assertions work only in functions
  // returning void. On return the QFile destructor flushes and closes the file, so a renderer can
  // read it.
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the fixture");
  file.write(bytes);
  return path;
}

QString RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  // A tool that is not installed ends here too, since waitForFinished returns false when the
  // process did not start. The failure comes back as text, so callers must check for content that
  // the "FAILED: " string cannot satisfy.
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return "FAILED: " + process.readAllStandardError();
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The error the job ends with, once it has ended ("TIMEOUT" if it does not).
QString PrintOnItsThread(ReportPrintJob& job) {
  // The spy is attached before Start, so that an emission soon after the start is recorded.
  QSignalSpy finished(&job, &ReportPrintJob::Finished);
  job.Start();
  EXPECT_TRUE(job.IsRunning());
  if (!finished.wait(120000)) return "TIMEOUT";
  EXPECT_FALSE(job.IsRunning());
  // First emission, first argument: the error text, empty when the print succeeded.
  return finished.front().front().toString();
}

// Counts pixels whose grey value is below 200 of 255, so faint antialiased edges do not count as
// drawn.
int DarkPixels(const QImage& image) {
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 200) ++dark;
  return dark;
}

// Passes the key through the character format, the way a document would. Everything not drawn
// stays white, so a skipped drawing gives zero dark pixels.
QImage Draw(SvgInlineObject& object, const QString& key) {
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QTextCharFormat format;
  format.setObjectType(SvgInlineObject::kObjectType);
  format.setProperty(SvgInlineObject::kKeyProperty, key);
  object.drawObject(&painter, QRectF(0, 0, 40, 40), nullptr, 0, format);
  return image;
}

struct InlineObject {
  QString key;
  qreal width;
  qreal height;
};

// Lists the SVG objects in document order and sets *images to the number of fragments still in
// image format.
std::vector<InlineObject> InlineObjects(QTextDocument& document, int* images) {
  std::vector<InlineObject> objects;
  *images = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (format.isImageFormat()) ++*images;
      // Neighbouring objects with equal formats share one fragment, so each character counts as an
      // object: two identical logos side by side are one fragment of length 2 and give two
      // entries.
      if (format.objectType() == SvgInlineObject::kObjectType)
        for (int i = 0; i < it.fragment().length(); ++i)
          objects.push_back({format.property(SvgInlineObject::kKeyProperty).toString(),
                             format.property(SvgInlineObject::kWidthProperty).toReal(),
                             format.property(SvgInlineObject::kHeightProperty).toReal()});
    }
  }
  return objects;
}

}  // namespace

TEST(ReportPrinting, imageMapNamesTheProgramsOwnDarkArtwork) {
  const auto images = ExportManager::ImageMap("Arbor|Deck");
  EXPECT_EQ(images.value("vell-logo"), ":/images/ad_icon.svg");
  EXPECT_EQ(ExportManager::ImageMap("Quire|Box").value("vell-logo"), ":/images/qb_icon.svg");
  // The program name is matched with regard to case: "arbor|deck" does not get the "Arbor|Deck"
  // logo but the other one.
  EXPECT_EQ(ExportManager::ImageMap("arbor|deck").value("vell-logo"), ":/images/qb_icon.svg");
  for (int n : {1, 2, 3, 4, 6, 7, 8, 12, 14, 16, 24, 28, 30, 31, 32})
    EXPECT_EQ(images.value(QString("notehead-%1").arg(n)), QString(":/images/notehead-%1.svg").arg(n));
  // Numbers without artwork must have no entry at all; value() would return an empty string for
  // them, which is why contains() is asked.
  for (int n : {5, 9, 10, 33}) EXPECT_FALSE(images.contains(QString("notehead-%1").arg(n))) << n;
  // The logo, the 15 noteheads listed above and 13 further entries make 29; adding or removing a
  // mapping changes this sum.
  EXPECT_EQ(images.size(), 1 + 15 + 13);
  // Every mapped resource is there, parses, and prints dark on white.
  for (auto it = images.begin(); it != images.end(); ++it) {
    QSvgRenderer renderer(it.value());
    ASSERT_TRUE(renderer.isValid()) << it.key().toStdString();
    SvgInlineObject object(images, nullptr);
    EXPECT_GT(DarkPixels(Draw(object, it.key())), 10) << it.key().toStdString();
  }
}

TEST(ReportPrinting, everyImageBecomesAnInlineObjectSizedByTheDocumentOrItsKind) {
  QTextDocument document;
  document.setHtml(
      "<p>a<img src='vell-logo'>b<img src='icon-vamp'>c<img src='notehead-12' width='20' height='16'>"
      "d<img src='notehead-5'>e<img src=''>f<img src='icon-nothing'>g"
      "<img src='icon-check' width='12' height='12'/></p><p><img src='vell-logo' height='28'></p>");
  QHash<QString, QString> images = ExportManager::ImageMap("Arbor|Deck");
  ExportManager::ReplaceImagesWithSvgObjects(document, images);

  int remainingImages = 0;
  const auto objects = InlineObjects(document, &remainingImages);
  EXPECT_EQ(remainingImages, 0);
  struct Expected {
    const char* key;
    qreal width;
    qreal height;
  };
  // A side given in the HTML wins; a missing one falls back by key: 35 for the logo, 12 for
  // "icon-" names, 10 for the others here. Each side falls back alone, so the logo with only
  // height 28 becomes 35 by 28, not scaled in proportion. Keys absent from the map are still
  // replaced and sized.
  const Expected expected[] = {{"vell-logo", 35, 35}, {"icon-vamp", 12, 12},   {"notehead-12", 20, 16},
                               {"notehead-5", 10, 10}, {"", 10, 10},          {"icon-nothing", 12, 12},
                               {"icon-check", 12, 12}, {"vell-logo", 35, 28}};
  // Fatal on a mismatch, because the loop below indexes expected by the number of objects found.
  ASSERT_EQ(objects.size(), std::size(expected));
  for (std::size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(objects[i].key, expected[i].key) << i;
    EXPECT_EQ(objects[i].width, expected[i].width) << i;
    EXPECT_EQ(objects[i].height, expected[i].height) << i;
  }
  const QString object(QChar::ObjectReplacementCharacter);
  // Each object occupies exactly one replacement character and the paragraph break survives, so
  // the surrounding text keeps its order.
  EXPECT_EQ(document.toPlainText(), "a" + object + "b" + object + "c" + object + "d" + object + "e" + object + "f" +
                                        object + "g" + object + "\n" + object);
}

TEST(ReportPrinting, intrinsicSizeFallsBackToTwelve) {
  SvgInlineObject object({}, nullptr);
  QTextCharFormat format;
  format.setProperty(SvgInlineObject::kWidthProperty, 20.0);
  format.setProperty(SvgInlineObject::kHeightProperty, 0.0);
  // Each side falls back separately: width 20 is kept while height 0 becomes 12.
  EXPECT_EQ(object.intrinsicSize(nullptr, 0, format), QSizeF(20, 12));
  EXPECT_EQ(object.intrinsicSize(nullptr, 0, QTextCharFormat()), QSizeF(12, 12));
}

TEST(ReportPrinting, drawingKeepsProportionsCentredAndSkipsWhatItCannotDraw) {
  // The smaller scale wins: min(40/10, 20/10) = 2 gives 20 by 20, and the spare 40 - 20 is halved,
  // so x = 10 + 10 = 20.
  EXPECT_EQ(SvgInlineObject::FitCentred(QRectF(10, 20, 40, 20), QSizeF(10, 10)), QRectF(20, 20, 20, 20));
  EXPECT_EQ(SvgInlineObject::FitCentred(QRectF(0, 0, 20, 60), QSizeF(20, 10)), QRectF(0, 25, 20, 10));

  QTemporaryDir dir;
  const QString noViewBox = WriteFile(dir, "plain.svg",
      "<svg xmlns='http://www.w3.org/2000/svg' width='30' height='10'><rect width='30' height='10'/></svg>");
  const QString noSize = WriteFile(dir, "nosize.svg",
      "<svg xmlns='http://www.w3.org/2000/svg' width='0' height='0' viewBox='0 0 0 0'></svg>");
  const QString broken = WriteFile(dir, "broken.svg", "<svg xmlns='http://www.w3.org/2000/svg'><rect");
  EXPECT_EQ(SvgInlineObject::SourceBox(QSvgRenderer(noViewBox)), QSizeF(30, 10));
  // A zero size would give no proportions to fit, so a 1000 by 1000 box stands in.
  EXPECT_EQ(SvgInlineObject::SourceBox(QSvgRenderer(noSize)), QSizeF(1000, 1000));

  SvgInlineObject object({{"wide", noViewBox}, {"broken", broken}}, nullptr);
  const QImage wide = Draw(object, "wide");
  // 30 by 10 into 40 by 40: full width, 13.3 high, centred vertically.
  EXPECT_LT(qGray(wide.pixel(20, 20)), 50);
  // The drawing covers roughly rows 13.3 to 26.7, so rows 5 and 35 must stay pure white.
  EXPECT_EQ(qGray(wide.pixel(20, 5)), 255);
  EXPECT_EQ(qGray(wide.pixel(20, 35)), 255);
  EXPECT_EQ(DarkPixels(Draw(object, "broken")), 0);
  EXPECT_EQ(DarkPixels(Draw(object, "unmapped")), 0);
}

TEST(ReportPrinting, aPrintIsAnA4PdfAndATargetThatCannotBeWrittenLeavesNoFile) {
  QTemporaryDir dir;
  const QString html = "<html><body><p>Event Log Summary <img src='icon-vamp'></p></body></html>";
  const QString target = dir.filePath("report.pdf");
  ExportManager::PrintToPdf(html, target, "Arbor|Deck");
  QProcess info;
  info.start("pdfinfo", {target});
  ASSERT_TRUE(info.waitForFinished(20000));
  // A4 is 210 by 297 mm, which at 72 points to the inch rounds to 595 by 842.
  EXPECT_TRUE(QString(info.readAllStandardOutput()).contains(QRegularExpression("Page size:\\s+595 x 842 pts")));

  const QString missingFolder = dir.filePath("missing/report.pdf");
  try {
    // Caught by hand instead of with EXPECT_THROW, because the message must also name the path.
    ExportManager::PrintToPdf(html, missingFolder, "Arbor|Deck");
    ADD_FAILURE() << "no failure reported";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString(e.what()).contains(missingFolder)) << e.what();
  }
  EXPECT_FALSE(QFileInfo::exists(missingFolder));
  EXPECT_THROW(ExportManager::PrintToPdf(html, "", "Arbor|Deck"), std::runtime_error);
}

// A report of several pages with icons, noteheads and the logo, printed on the
// job's thread and on this one: the same pages, the same text, vectors only.
TEST(ReportPrinting, aPrintOnItsOwnThreadWritesTheSamePagesAndTextAsOneOnTheCallersThread) {
  QTemporaryDir dir;
  QString html = "<html><body><p><img src='vell-logo'> Event Log Summary</p><table>";
  // With 600 numbered rows the report spans several pages, and finding row 599 in the text later
  // shows that the end was printed.
  for (int row = 0; row < 600; ++row)
    html += QString("<tr><td><img src='icon-vamp'> Vamp %1</td><td><img src='notehead-8'> Bar %1</td>"
                    "<td><img src='icon-check'> row text that wraps %1</td></tr>")
                .arg(row);
  html += "</table></body></html>";
  const QString here = dir.filePath("here.pdf");
  const QString threaded = dir.filePath("threaded.pdf");
  ExportManager::PrintToPdf(html, here, "Arbor|Deck");
  ReportPrintJob job(html, threaded, "Arbor|Deck");
  EXPECT_EQ(PrintOnItsThread(job), "");

  const auto pages = [](const QString& info) {
    // Without a match this yields 0, so a failed pdfinfo is caught by the check for more than 5
    // pages.
    return QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
  };
  const int pageCount = pages(RunTool("pdfinfo", {here}));
  EXPECT_GT(pageCount, 5);
  EXPECT_EQ(pages(RunTool("pdfinfo", {threaded})), pageCount);
  const QString text = RunTool("pdftotext", {"-layout", here, "-"});
  EXPECT_TRUE(text.contains("row text that wraps 599"));
  EXPECT_EQ(RunTool("pdftotext", {"-layout", threaded, "-"}), text);
  // pdfimages prints two heading lines even when it lists nothing, so exactly two lines mean no
  // raster image.
  EXPECT_EQ(RunTool("pdfimages", {"-list", threaded}).split('\n', Qt::SkipEmptyParts).size(), 2)
      << "no raster image: the drawings are vectors";
}

TEST(ReportPrinting, aPrintOnItsOwnThreadThatCannotWriteItsFileEndsWithTheReason) {
  QTemporaryDir dir;
  const QString missingFolder = dir.filePath("missing/report.pdf");
  ReportPrintJob job("<html><body><p>Event Log Summary</p></body></html>", missingFolder, "Arbor|Deck");
  // On the job's thread the failure arrives as the text of Finished, not as an exception;
  // requiring the path in it also rules out "TIMEOUT".
  EXPECT_TRUE(PrintOnItsThread(job).contains(missingFolder));
  EXPECT_FALSE(QFileInfo::exists(missingFolder));
}
