// The event-log report of the demo show, exported through the real main window
// and checked in the PDF file the way a reader sees it: A4, the margins kept,
// fonts at their true size and proportions, vector images only, and the
// failures the operator is told about.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontMetricsF>
#include <QLocalServer>
#include <QPdfWriter>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QXmlStreamReader>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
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
  // Waits for the report of an export (it prints on a thread of its own).
  bool WaitForReport(const QString& path) { return WaitFor([&] { return QFileInfo::exists(path); }, 120000); }
  static QByteArray Head(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(5) : QByteArray();
  }
  // Adds events to song 1 of every edit log in the show folder, before the program starts.
  void EditSongOneOfEveryLog(const std::function<void(CL::ChangeLog&, CL::SongLog&)>& edit) {
    QDirIterator logs(installation->ShowFolder(), {"*.logdata"}, QDir::Files, QDirIterator::Subdirectories);
    int edited = 0;
    while (logs.hasNext()) {
      const std::string path = logs.next().toStdString();
      CL::ChangeLog log(path);
      edit(log, log.SongLogFor("1"));
      log.SaveToFile(path);
      ++edited;
    }
    ASSERT_GT(edited, 0);
  }

  QTemporaryDir folder;
};

// The export dialog as the operator meets it: File > "Export Event Log...", in a
// home folder of the test's own (with a Documents folder unless a test removes it).
class ExportDialog : public ReportOnTheDemoShow {
 protected:
  void BeforeLaunch() override {
    ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
    ASSERT_TRUE(QDir(home.path()).mkpath("Reports"));
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));  // no user-dirs.dirs
  }

  QString Documents() const { return home.filePath("Documents"); }
  QString Proposed() {
    return Window("menu").value<QObject*>()->property("baseExportName").toString() + ".pdf";
  }

  // File > "Export Event Log..." with the mouse, as the menu shows it.
  QQuickWindow* OpenFromTheMenu() {
    QObject* menu = Window("menu").value<QObject*>();
    window->requestActivate();
    Click(window, menu);  // the menu's icon
    QObject* top = Child(menu, "topMenu");
    if (!WaitFor([&] { return top->property("opened").toBool(); }, 2000)) return nullptr;
    if (!ClickMenuText(top, "File") || !ClickMenuText(top, "Export Event Log...")) return nullptr;
    QQuickWindow* dialog = qobject_cast<QQuickWindow*>(WaitForDialog("Export Event Log", 3000));
    if (dialog) EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    return dialog;
  }

  static QString Shown(QQuickWindow* dialog, const char* name) { return Child(dialog, name)->property("text").toString(); }
  static QString Folder(QQuickWindow* dialog) { return Shown(dialog, "folderPathText"); }
  // Replaces the name as a user does: click into the field (which selects it), type.
  static void TypeName(QQuickWindow* dialog, const QString& name) {
    Click(dialog, Child(dialog, "nameField"));
    QTest::keyClick(dialog, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : name) QTest::keyClick(dialog, c.toLatin1());
  }
  // A row of the folder list by its text (rows live in the list's visual tree only).
  static QQuickItem* Entry(QQuickWindow* dialog, const QString& shown) {
    std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
      if (item->objectName() == "folderEntryText" && item->property("text").toString() == shown && item->isVisible())
        return item;
      for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = find(child)) return found;
      return nullptr;
    };
    QQuickItem* found = nullptr;
    WaitFor([&] { return (found = find(dialog->contentItem())) != nullptr; }, 3000);
    return found;
  }
  static void PickType(QQuickWindow* dialog, int row) {
    QObject* types = Child(dialog, "typeBox");
    Click(dialog, Child(types, "comboControl"));
    ASSERT_TRUE(WaitFor([&] { return Child(types, "comboPopup")->property("opened").toBool(); }));
    QTest::keyClick(dialog, Qt::Key_Up);
    for (int step = 0; step < row; ++step) QTest::keyClick(dialog, Qt::Key_Down);
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !Child(types, "comboPopup")->property("visible").toBool(); }));
    ASSERT_EQ(types->property("currentIndex").toInt(), row);
  }
  static bool SaveEnabled(QQuickWindow* dialog) { return Child(dialog, "saveButton")->property("enabled").toBool(); }
  // The type of the entry itself (a link is a link), or -1 when there is none.
  static int EntryType(const QString& path) {
    struct stat entry {};
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0 ? int(entry.st_mode & S_IFMT) : -1;
  }

  QTemporaryDir home;
};

}  // namespace

TEST_F(ExportDialog, aNewNameInAnotherFolderIsSavedAndReadsAsTheReport) {
  QQuickWindow* dialog = OpenFromTheMenu();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Folder(dialog), Documents());
  EXPECT_EQ(Shown(dialog, "nameField"), Proposed());
  EXPECT_TRUE(Proposed().startsWith("Export - ")) << Proposed().toStdString();
  EXPECT_EQ(Shown(dialog, "saveButton"), "Save");
  EXPECT_EQ(Child(Child(dialog, "typeBox"), "comboControl")->property("displayText").toString(), "PDF files (*.pdf)");

  Click(dialog, Child(dialog, "upButton"));
  EXPECT_TRUE(WaitFor([&] { return Folder(dialog) == home.path(); }));
  EXPECT_EQ(Shown(dialog, "nameField"), Proposed()) << "going up keeps the name";
  QQuickItem* reports = Entry(dialog, "Reports/");
  ASSERT_NE(reports, nullptr);
  QTest::mouseDClick(dialog, Qt::LeftButton, Qt::NoModifier, Centre(reports));
  EXPECT_TRUE(WaitFor([&] { return Folder(dialog) == home.filePath("Reports"); }));

  TypeName(dialog, "season notes");
  ASSERT_TRUE(WaitFor([&] { return SaveEnabled(dialog); }));
  Click(dialog, Child(dialog, "saveButton"));
  const QString pdf = home.filePath("Reports/season notes.pdf");
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(pdf); }, 20000));
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(FindWindowWithTitle("Export Failed"), nullptr);
  const QString text = RunTool("pdftotext", {"-layout", pdf, "-"});
  for (const char* expected : {"Event Log Summary", "Demo Show", "Song 1: Overture"})
    EXPECT_TRUE(text.contains(expected)) << expected;
  EXPECT_TRUE(QDir(Documents()).isEmpty()) << "nothing is written where the dialog started";
}

struct TypedName {
  const char* typed;
  int type;  // 0: "PDF files (*.pdf)", 1: "All files (*)"
  const char* written;
};

TEST_F(ExportDialog, thePdfExtensionIsAddedOnlyWhileItsTypeIsChosenAndTheNameDoesNotEndInIt) {
  const TypedName cases[] = {
      {"notes", 0, "notes.pdf"},
      {"Report Act 1. Scene 2", 0, "Report Act 1. Scene 2.pdf"},
      {"notes.txt", 0, "notes.txt.pdf"},
      {"Finale.PDF", 0, "Finale.PDF"},
      {"plain", 1, "plain"},
      {"act.one", 1, "act.one"},
  };
  for (const TypedName& c : cases) {
    SCOPED_TRACE(c.typed);
    QQuickWindow* dialog = OpenFromTheMenu();
    ASSERT_NE(dialog, nullptr);
    PickType(dialog, c.type);
    TypeName(dialog, c.typed);
    ASSERT_TRUE(WaitFor([&] { return SaveEnabled(dialog); }));  // the folder is listed
    QTest::keyClick(dialog, Qt::Key_Return);  // Return in the name saves
    const QString written = QDir(Documents()).filePath(c.written);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(written); }, 20000))
        << QDir(Documents()).entryList(QDir::Files).join(", ").toStdString();
    EXPECT_EQ(Head(written), "%PDF-");
    EXPECT_EQ(QDir(Documents()).entryList(QDir::Files).size(), 1);
    QFile::remove(written);
  }
}

TEST_F(ExportDialog, anExistingFileIsReplacedOnlyAfterTheUserConfirms) {
  const QString existing = QDir(Documents()).filePath(Proposed());
  {
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("last night's notes");
  }
  QQuickWindow* dialog = OpenFromTheMenu();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitFor([&] { return SaveEnabled(dialog); }));
  Click(dialog, Child(dialog, "saveButton"));
  QObject* panel = Child(dialog, "replacePanel");
  ASSERT_TRUE(WaitFor([&] { return panel->property("visible").toBool(); }));
  EXPECT_TRUE(Shown(dialog, "replaceQuestion").contains(Proposed()));
  Click(dialog, Child(dialog, "keepButton"));
  EXPECT_FALSE(panel->property("visible").toBool());
  EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open for another name";
  QTest::qWait(300);
  EXPECT_EQ(Head(existing), "last ");

  Click(dialog, Child(dialog, "saveButton"));
  ASSERT_TRUE(WaitFor([&] { return panel->property("visible").toBool(); }));
  Click(dialog, Child(dialog, "replaceButton"));
  EXPECT_TRUE(WaitFor([&] { return Head(existing) == "%PDF-"; }, 20000));
}

// The question before a file is replaced hands the keys back to the name,
// whichever way it is answered "no".
TEST_F(ExportDialog, afterTheReplaceQuestionIsDeclinedTheKeysGoToTheName) {
  const QString existing = QDir(Documents()).filePath(Proposed());
  {
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("last night's notes");
  }
  const struct {
    const char* way;
    std::function<void(QQuickWindow*)> decline;
  } ways[] = {
      {"Escape", [](QQuickWindow* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
      {"Cancel", [](QQuickWindow* dialog) { Click(dialog, Child(dialog, "keepButton")); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    QQuickWindow* dialog = OpenFromTheMenu();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Return);  // Save, from the name
    QObject* panel = Child(dialog, "replacePanel");
    ASSERT_TRUE(WaitFor([&] { return panel->property("visible").toBool(); }));
    way.decline(dialog);
    ASSERT_TRUE(WaitFor([&] { return !panel->property("visible").toBool(); }));
    QTest::keyClick(dialog, Qt::Key_End);
    QTest::keyClick(dialog, 'x');
    EXPECT_EQ(Shown(dialog, "nameField"), Proposed() + "x") << "typing reaches the name";
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !dialog->isVisible(); })) << "Escape closes the dialog";
  }
  EXPECT_EQ(Head(existing), "last ");
}

// The list holds the folders and the files of the chosen type, no hidden entry,
// and the keys move over what it shows.
TEST_F(ExportDialog, hiddenEntriesTakeNoRowAndTheKeysMoveOverTheShownRowsOnly) {
  QDir home(this->home.path());
  ASSERT_TRUE(home.mkpath(".cache") && home.mkpath(".config/arbor"));
  QDir documents(Documents());
  ASSERT_TRUE(documents.mkpath("Act 1"));
  for (int n = 0; n < 500; ++n)
    for (const QString& name : {QString("notes %1.txt").arg(n), QString(".draft %1.pdf").arg(n)}) {
      QFile file(documents.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
  for (const char* name : {"a.pdf", "B.PDF"}) {
    QFile file(documents.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }

  QQuickWindow* dialog = OpenFromTheMenu();
  ASSERT_NE(dialog, nullptr);
  QObject* list = Child(dialog, "folderList");
  const auto rows = [&] { return list->property("count").toInt(); };
  ASSERT_NE(Entry(dialog, "B.PDF"), nullptr);
  QTest::qWait(200);
  EXPECT_EQ(rows(), 3) << "\"Act 1/\", \"a.pdf\" and \"B.PDF\"";
  PickType(dialog, 1);
  EXPECT_TRUE(WaitFor([&] { return rows() == 503; })) << rows();
  EXPECT_NE(Entry(dialog, "notes 0.txt"), nullptr);

  // In the home folder, from the name back to the list: Down takes its first
  // shown row and Return opens it.
  Click(dialog, Child(dialog, "upButton"));
  ASSERT_TRUE(WaitFor([&] { return Folder(dialog) == home.path(); }));
  ASSERT_NE(Entry(dialog, "Reports/"), nullptr);
  EXPECT_EQ(rows(), 2) << "\"Documents/\" and \"Reports/\"";
  Click(dialog, Child(dialog, "nameField"));
  QTest::keyClick(dialog, Qt::Key_Backtab);
  ASSERT_TRUE(WaitFor([&] { return list->property("activeFocus").toBool(); }));
  QTest::keyClick(dialog, Qt::Key_Down);
  EXPECT_EQ(list->property("currentIndex").toInt(), 0);
  QTest::keyClick(dialog, Qt::Key_Return);
  EXPECT_TRUE(WaitFor([&] { return Folder(dialog) == Documents(); })) << Folder(dialog).toStdString();
}

// A name that is taken: by a file, shown or hidden, it is replaced only after the
// question; by anything else it is refused, and the reason says what holds it.
TEST_F(ExportDialog, aNameTakenByAFileAsksAndOneTakenByAnythingElseIsRefusedWithTheReason) {
  QLocalServer socket;
  const struct {
    const char* name;
    std::function<bool(const QString&)> make;
    const char* reason;  // null: the replace question
  } cases[] = {
      {"tonight.pdf", [](const QString& path) { return QFile(path).open(QIODevice::WriteOnly); }, nullptr},
      {".tonight", [](const QString& path) { return QFile(path).open(QIODevice::WriteOnly); }, nullptr},
      {"pipe.pdf", [](const QString& path) { return mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
       "a named pipe"},
      {"socket.pdf", [&](const QString& path) { return socket.listen(path); }, "a socket"},
      {"device.pdf", [](const QString& path) { return QFile::link("/dev/null", path); }, "a device"},
      {"nowhere.pdf", [](const QString& path) { return QFile::link("/nonexistent/report.pdf", path); },
       "a link that leads nowhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = QDir(Documents()).filePath(c.name);
    ASSERT_TRUE(c.make(path));
    const int type = EntryType(path);
    QQuickWindow* dialog = OpenFromTheMenu();
    ASSERT_NE(dialog, nullptr);
    PickType(dialog, 1);  // "All files (*)": the name is taken as typed
    TypeName(dialog, c.name);
    ASSERT_TRUE(WaitFor([&] { return SaveEnabled(dialog); }));
    QTest::keyClick(dialog, Qt::Key_Return);
    QObject* panel = Child(dialog, "replacePanel");
    if (!c.reason) {
      ASSERT_TRUE(WaitFor([&] { return panel->property("visible").toBool(); }));
      EXPECT_TRUE(Shown(dialog, "replaceQuestion").contains(c.name));
      Click(dialog, Child(dialog, "keepButton"));
    } else {
      EXPECT_TRUE(Shown(dialog, "nameReason").contains(c.reason)) << Shown(dialog, "nameReason").toStdString();
      EXPECT_FALSE(panel->property("visible").toBool());
    }
    EXPECT_TRUE(dialog->isVisible());
    Click(dialog, Child(dialog, "cancelButton"));
    ASSERT_TRUE(WaitFor([&] { return !dialog->isVisible(); }));
    QTest::qWait(300);
    EXPECT_EQ(EntryType(path), type) << "left as it was";
    if (type == S_IFREG) EXPECT_EQ(QFileInfo(path).size(), 0);
  }
}

TEST_F(ExportDialog, everyOpeningStartsInDocumentsWithTheProposedNameOrInTheHomeFolderWithoutOne) {
  QQuickWindow* dialog = OpenFromTheMenu();
  ASSERT_NE(dialog, nullptr);
  Click(dialog, Child(dialog, "upButton"));
  ASSERT_TRUE(WaitFor([&] { return Folder(dialog) == home.path(); }));
  TypeName(dialog, "elsewhere/name");
  ASSERT_TRUE(WaitFor([&] { return SaveEnabled(dialog); }));  // the new folder is listed
  Click(dialog, Child(dialog, "saveButton"));
  EXPECT_FALSE(Shown(dialog, "nameReason").isEmpty()) << "a name does not lead into another folder";
  EXPECT_TRUE(dialog->isVisible());
  Click(dialog, Child(dialog, "cancelButton"));
  ASSERT_TRUE(WaitFor([&] { return !dialog->isVisible(); }));

  dialog = OpenFromTheMenu();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Folder(dialog), Documents());
  EXPECT_EQ(Shown(dialog, "nameField"), Proposed());
  EXPECT_TRUE(Shown(dialog, "nameReason").isEmpty());
  QTest::keyClick(dialog, Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([&] { return !dialog->isVisible(); }));

  ASSERT_TRUE(QDir(Documents()).removeRecursively());
  dialog = OpenFromTheMenu();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Folder(dialog), home.path());
  ASSERT_TRUE(WaitFor([&] { return SaveEnabled(dialog); }));
  Click(dialog, Child(dialog, "saveButton"));
  EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(home.filePath(Proposed())); }, 20000));
  EXPECT_FALSE(QFileInfo::exists(Documents())) << "no folder is made";
}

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
  ASSERT_TRUE(WaitForReport(pdf));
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
  EXPECT_TRUE(WaitForReport(pdf));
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

// A report is printed from the export dialog, whose platform module loads the
// widgets module, and with it Qt's raster placeholder for an image it cannot
// find. An image the report has no drawing for still prints as nothing.
TEST_F(ExportDialog, imagesWithoutADrawingPrintNothingOnceTheDialogHasOpened) {
  ASSERT_NE(OpenFromTheMenu(), nullptr);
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

// Song 1's log with 2,500 markers: a report of some 60 pages, whose print takes
// seconds.
class ReportOfALongLog : public ReportOnTheDemoShow {
 protected:
  void BeforeLaunch() override {
    EditSongOneOfEveryLog([](CL::ChangeLog&, CL::SongLog& one) {
      for (unsigned int n = 0; n < 2500; ++n)
        one.Append(std::make_shared<CL::Marker>(960u + 48u * n, "Cue " + std::to_string(n),
                                                "long-" + std::to_string(n)));
    });
  }
  static bool Written(const QString& pdf) { return QFileInfo::exists(pdf); }
  static void Acknowledge(QObject* message) {
    QMetaObject::invokeMethod(Child(message, "okButton"), "clicked");
    ASSERT_TRUE(WaitFor([&] { return !qobject_cast<QWindow*>(message)->isVisible(); }));
  }
};

}  // namespace

// The log is read when the export is asked for; the report prints meanwhile: the
// window and OSC go on, and a second export is refused until the first is written.
TEST_F(ReportOfALongLog, theWindowAndOscAnswerWhileTheReportPrints) {
  const QString pdf = Target();
  const int bar = Measure();
  Export(pdf);
  SendOsc("/vell/nextbar");
  ASSERT_TRUE(WaitFor([&] { return Measure() == bar + 1; }, 10000));
  EXPECT_FALSE(Written(pdf)) << "the command was answered only after the report was written";
  Click(window, Child(window, "nextButton"));
  EXPECT_TRUE(WaitFor([&] { return Song() == "2"; }, 10000));
  EXPECT_FALSE(Written(pdf)) << "the window answered only after the report was written";

  const QString second = Target("second.pdf");
  Export(second);
  QObject* busy = WaitForDialog("Export in Progress", 5000);
  ASSERT_NE(busy, nullptr);
  EXPECT_TRUE(busy->property("text").toString().contains(pdf)) << busy->property("text").toString().toStdString();
  Acknowledge(busy);

  ASSERT_TRUE(WaitFor([&] { return Written(pdf); }, 180000));
  EXPECT_EQ(FindWindowWithTitle("Export Failed"), nullptr);
  const QString text = RunTool("pdftotext", {pdf, "-"});
  for (const char* expected : {"Event Log Summary", "Cue 0", "Cue 2499", "Network Paths"})
    EXPECT_TRUE(text.contains(expected)) << expected;
  EXPECT_FALSE(Written(second));
  // Once it is written, the next export is taken.
  Export(second);
  EXPECT_TRUE(WaitFor([&] { return Written(second); }, 180000));
  EXPECT_EQ(FindWindowWithTitle("Export in Progress"), nullptr);
}

// A close while the report prints says so, waits, and then takes its course.
TEST_F(ReportOfALongLog, aCloseWhileTheReportPrintsWaitsUntilItIsWritten) {
  QSignalSpy closing(main, &vell::qt::MusicalMainController::Closing);
  const QString pdf = Target();
  Export(pdf);
  window->close();
  QObject* notice = WaitForDialog("Export in Progress", 5000);
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->property("text").toString().contains("closes once")) << notice->property("text").toString().toStdString();
  EXPECT_EQ(closing.count(), 0);
  EXPECT_FALSE(Written(pdf));
  ASSERT_TRUE(WaitFor([&] { return closing.count() == 1; }, 180000));
  EXPECT_EQ(Head(pdf), "%PDF-");
  EXPECT_TRUE(RunTool("pdftotext", {pdf, "-"}).contains("Cue 2499")) << "the file is whole when the close goes on";
}

namespace {

// Song 1's log with long values: one word longer than the page is wide, a long
// sentence, an OSC cue whose message is one long word, sent to a destination whose
// name is one long word too.
class ReportWithLongValues : public ReportOnTheDemoShow {
 protected:
  void BeforeLaunch() override {
    EditSongOneOfEveryLog([](CL::ChangeLog& log, CL::SongLog& one) {
      one.Append(std::make_shared<CL::Marker>(960u + 2 * 3840u, std::string(kWordLength, 'Z'), "long-word"));
      std::string sentence;
      for (int i = 0; i < 40; ++i) sentence += "wrapping ";
      one.Append(std::make_shared<CL::Marker>(960u + 3 * 3840u, sentence + "ends", "long-sentence"));
      log.networks.emplace_back("long-net", std::string(kWordLength, 'J'), "127.0.0.1", 9000, 0);
      one.Append(std::make_shared<CL::Osc>(960u + 4 * 3840u, "long-osc",
                                           CL::OscProperties("/" + std::string(kWordLength, 'Q'), "long-net")));
    });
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
  ASSERT_TRUE(WaitForReport(pdf));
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

namespace {

// Song 1's log with two clicks: a count with a note picture (8, bars 5 to 6) and
// one without (9, bars 3 to 4).
class ReportWithClicks : public ReportOnTheDemoShow {
 protected:
  void BeforeLaunch() override {
    EditSongOneOfEveryLog([](CL::ChangeLog&, CL::SongLog& one) {
      one.Append(std::make_shared<CL::Click>(960u + 2 * 3840u, 960u + 3 * 3840u, "click-nine", 9));
      one.Append(std::make_shared<CL::Click>(960u + 4 * 3840u, 960u + 5 * 3840u, "click-eight", 8));
    });
  }
};

}  // namespace

// A click's resolution is printed from its count: its note picture, or its number.
TEST_F(ReportWithClicks, eachClickPrintsItsResolutionAsItsPictureOrItsNumber) {
  const QString pdf = Target();
  Export(pdf);
  ASSERT_TRUE(WaitForReport(pdf));
  // The row of each click, by its bars.
  auto row = [&](const QString& bars) {
    for (const QString& line : RunTool("pdftotext", {"-layout", pdf, "-"}).split('\n'))
      if (line.simplified().contains("Click " + bars)) return line.simplified();
    return QString();
  };
  EXPECT_TRUE(row("3 4").endsWith("Click 3 4 9")) << row("3 4").toStdString() << ": a count without a picture";
  EXPECT_TRUE(row("5 6").endsWith("Click 5 6")) << row("5 6").toStdString() << ": the picture of 8 prints no text";
  // The picture is drawn as vectors, with the row's icons: no raster image anywhere.
  const QStringList images = RunTool("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(images.size(), 2) << images.join('\n').toStdString();
}
