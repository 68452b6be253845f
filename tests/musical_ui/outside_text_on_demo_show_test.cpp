// Text from a show's data, its edit log or a server is shown as typed in the real
// windows: never as markup, so a tag in it neither fetches nor opens anything and
// the line keeps the height of plain text.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFontMetricsF>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cl/change_log.h"
#include "cl/events.h"
#include "shell_on_demo_show_fixture.h"
#include "show_downloader_controller.h"

using namespace shell_test;

namespace {

// The demo's first song: a pickup beat, then bars of four beats of 960 ticks.
unsigned int StartOfBar(int bar) { return 960u + static_cast<unsigned int>(bar - 1) * 4u * 960u; }

class OutsideTextOnTheDemoShow : public ShellOnTheDemoShow {
 protected:
  struct Hostile {
    QString text;
    const char* bar;
    std::size_t onTheTimeline;  // the marker's label, and a bar's label where one has the text
  };

  void BeforeLaunch() override {
    // Whatever a window fetches from this address reaches the listener.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    // A picture that, read as markup, would stand 64 pixels high.
    const QString picture = QDir(installation->DataFolder()).filePath("tall.png");
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    texts = {
        {QStringLiteral("<img src=\"http://127.0.0.1:%1/x.png\">").arg(listener.serverPort()), "3", 1},
        {QStringLiteral("<img src=\"file://%1\">").arg(picture), "13", 1},
        {QStringLiteral("<b>x</b>"), "18", 2},
        {QStringLiteral("&amp;"), "23", 2},
    };
    // Markers named so, vamps (bars 13 to 20, clear of the demo's edits) with them as
    // ids and output paths named so, in every log the show holds.
    QDirIterator logs(installation->ShowFolder(), {"*.logdata"}, QDir::Files, QDirIterator::Subdirectories);
    int edited = 0;
    while (logs.hasNext()) {
      const std::string path = logs.next().toStdString();
      CL::ChangeLog log(path);
      int n = 0;
      for (const Hostile& hostile : texts) {
        const std::string text = hostile.text.toStdString();
        const std::string id = "hostile-" + std::to_string(++n);
        log.SongLogFor("1").Append(std::make_shared<CL::Marker>(StartOfBar(QString(hostile.bar).toInt()), text, id));
        log.SongLogFor("1").Append(std::make_shared<CL::Vamp>(StartOfBar(11 + 2 * n), StartOfBar(12 + 2 * n), text, 2));
        log.outputPaths.emplace_back(id, text, "", "");
      }
      log.SaveToFile(path);
      ++edited;
    }
    ASSERT_GT(edited, 0);
    // Bar labels of the show's data (eight bytes at most): bars 19 and 24, beside
    // the markers of the same text, and bar 29.
    QDirIterator shows(installation->ShowFolder(), {"*.showdata"}, QDir::Files);
    ASSERT_TRUE(shows.hasNext());
    QFile file(shows.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject show = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray songs = show["songs"].toArray();
    QJsonObject first = songs[0].toObject();
    QJsonArray bars = first["bars"].toArray();
    for (int i = 0; i < bars.size(); ++i) {
      QJsonArray bar = bars[i].toArray();
      if (bar[0] == "19") bar[0] = "<b>x</b>";
      if (bar[0] == "24") bar[0] = "&amp;";
      if (bar[0] == "29") bar[0] = "<u>y";
      bars[i] = bar;
    }
    first["bars"] = bars;
    songs[0] = first;
    show["songs"] = songs;
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(show).toJson());
  }

  // The visible text items under the root that show the text (blanks around it aside).
  static void ShownTexts(QQuickItem* root, const QString& text, std::vector<QQuickItem*>& found) {
    if (!root || !root->isVisible()) return;
    const bool textItem = root->inherits("QQuickText") || root->inherits("QQuickTextEdit");
    if (textItem && root->property("text").toString().trimmed() == text) found.push_back(root);
    for (QQuickItem* child : root->childItems()) ShownTexts(child, text, found);
  }
  static QQuickItem* ShownText(QQuickItem* root, const QString& text) {
    std::vector<QQuickItem*> found;
    ShownTexts(root, text, found);
    return found.empty() ? nullptr : found.front();
  }
  // A list's rows are items of its content, not QObject children.
  static QQuickItem* NamedItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
      if (QQuickItem* found = NamedItem(child, name)) return found;
    return nullptr;
  }
  static QQuickItem* WaitForShownText(QQuickItem* in, const QString& text) {
    QQuickItem* found = nullptr;
    WaitFor([&] { return (found = ShownText(in, text)) != nullptr; }, 5000);
    return found;
  }

  // As typed: as wide as the plain characters and as high as the font's lines, not a rendering of markup (a bold
  // "x", an "&", a picture).
  static void ExpectShownAsPlainText(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    const QString shown = item->property("text").toString();
    const QFontMetricsF metrics(item->property("font").value<QFont>());
    const int lines = item->property("lineCount").toInt();
    EXPECT_NEAR(item->implicitWidth(), metrics.horizontalAdvance(shown), 2.0) << shown.toStdString();
    EXPECT_GE(lines, 1);
    EXPECT_NEAR(item->implicitHeight(), lines * metrics.height(), 1.5 * lines) << shown.toStdString();
  }

  QTcpServer listener;
  std::vector<Hostile> texts;
};

TEST_F(OutsideTextOnTheDemoShow, markersPathsEventIdsAndServerTextsShowAsTypedAndFetchNothing) {
  auto* timeline = Window("timelineControl").value<QQuickItem*>();
  for (const Hostile& hostile : texts) {
    SCOPED_TRACE(hostile.text.toStdString());
    SCOPED_TRACE("a marker or a bar label on the main window's timeline");
    JumpTo(hostile.bar);
    std::vector<QQuickItem*> labels;
    EXPECT_TRUE(WaitFor([&] {
      labels.clear();
      ShownTexts(timeline, hostile.text, labels);
      return labels.size() == hostile.onTheTimeline;
    })) << labels.size();
    for (QQuickItem* label : labels) ExpectShownAsPlainText(label);
  }

  // Each vamp's tool, opened from its row of the event list, shows the vamp's id.
  auto* events = qobject_cast<QQuickItem*>(Child(window, "eventListView"));
  QStringList idsShown;
  for (int row = 0; row < events->property("count").toInt(); ++row) {
    QMetaObject::invokeMethod(events, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0 /* ListView.Beginning */));
    QQuickItem* rowItem = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (rowItem = NamedItem(events, QStringLiteral("eventRow_%1").arg(row))); }));
    QQuickItem* type = NamedItem(rowItem, "eventType");
    if (!type || type->property("text").toString() != "Vamp") continue;
    QTest::qWait(300);  // apart from the last click, so that this is a double click of its own
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, Centre(rowItem));
    auto* tool = qobject_cast<QQuickWindow*>(WaitForDialog("Edit Vamp", 3000));
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tool));
    auto* idField = qobject_cast<QQuickItem*>(Child(tool, "eventIdField"));
    const QString id = idField->property("text").toString();
    if (std::any_of(texts.begin(), texts.end(), [&](const Hostile& h) { return h.text == id; })) {
      SCOPED_TRACE(id.toStdString());
      SCOPED_TRACE("a vamp's id in its tool");
      EXPECT_EQ(ShownText(idField, id), idField);
      ExpectShownAsPlainText(idField);
      idsShown << id;
    }
    QMetaObject::invokeMethod(tool, "close");
    ASSERT_TRUE(WaitFor([&] { return FindWindowWithTitle("Edit Vamp") == nullptr; }));
  }
  EXPECT_EQ(idsShown.size(), static_cast<int>(texts.size())) << idsShown.join(" ").toStdString();

  Emit("outputPathsOpened");
  QQuickWindow* paths = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (paths = qobject_cast<QQuickWindow*>(FindWindowWithTitle("Output Paths"))); }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(paths));
  for (const Hostile& hostile : texts) {
    SCOPED_TRACE(hostile.text.toStdString());
    SCOPED_TRACE("an output path's name in the Output Paths window");
    ExpectShownAsPlainText(WaitForShownText(paths->contentItem(), hostile.text));
  }
  QMetaObject::invokeMethod(paths, "close");

  vell::qt::ShowDownloaderController downloader(engine.get(), nullptr);
  auto* downloadWindow = qobject_cast<QQuickWindow*>(downloader.GetQmlObject());
  ASSERT_NE(downloadWindow, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(downloadWindow));
  for (const Hostile& hostile : texts) {
    SCOPED_TRACE(hostile.text.toStdString());
    SCOPED_TRACE("a server's text on the download window's status line");
    std::thread worker([&] { downloader.ReportStatus(hostile.text.toStdString()); });
    worker.join();
    ExpectShownAsPlainText(WaitForShownText(downloadWindow->contentItem(), hostile.text));
  }

  QTest::qWait(300);  // a fetch started by a window has had the time to connect
  EXPECT_FALSE(listener.hasPendingConnections()) << "a window fetched what a text named";
}

// The banner's bar cell shows where the playhead stands by the bar's label (its first
// four characters).
TEST_F(OutsideTextOnTheDemoShow, barLabelsShowAsTypedInTheBannersBarCell) {
  auto* barCell = qobject_cast<QQuickItem*>(Child(window, "measureText"));
  for (const QString& label : {QStringLiteral("<u>y"), QStringLiteral("<b>x</b>")}) {
    SCOPED_TRACE(label.toStdString());
    Emit("jumpToBar", Q_ARG(QString, label));
    ASSERT_TRUE(WaitForWindow("measure", label.left(4))) << Window("measure").toString().toStdString();
    EXPECT_EQ(barCell->property("text").toString(), label.left(4));
    ExpectShownAsPlainText(barCell);
  }
}

}  // namespace
