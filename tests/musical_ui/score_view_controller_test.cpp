// The score view's controller over real tar archives: which file is the
// score, which entries are pages and in which order, and what a broken file
// leaves. The item is a small QML stand-in with the score view's names.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "score_view_controller.h"
#include "vell/current_show.h"

namespace {

const char* const kItem = R"(
import QtQuick
Item {
  property var imageListModel: null
  property int currentIndex: 0
  property int updateCalls: 0
  signal pageChanged(int value)
  function updateImages() { updateCalls += 1 }
}
)";

// A tar archive (optionally gzip-compressed) of named entries.
QByteArray Tar(const std::vector<std::pair<std::string, std::string>>& entries, bool gzip) {
  std::vector<char> buffer(1 << 20);
  size_t used = 0;
  struct archive* writer = archive_write_new();
  archive_write_set_format_pax_restricted(writer);
  if (gzip) archive_write_add_filter_gzip(writer);
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const auto& [name, bytes] : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_write_header(writer, entry);
    archive_write_data(writer, bytes.data(), bytes.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return QByteArray(buffer.data(), static_cast<qsizetype>(used));
}

QString PageUrl(const std::string& bytes) {
  return "data:image/png;base64," + QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64());
}

class ScoreViewControllerOnFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    QQmlComponent component(&engine);
    component.setData(kItem, QUrl("qrc:/score_item.qml"));
    item.reset(component.create());
    ASSERT_NE(item, nullptr) << component.errorString().toStdString();
    show = std::make_shared<CurrentShow>();
    show->show_folder = folder.path().toStdString();
  }

  void Write(const QString& name, const QByteArray& bytes) {
    QFile file(QDir(folder.path()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  std::unique_ptr<vell::qt::ScoreViewController> Load() {
    auto controller =
        std::make_unique<vell::qt::ScoreViewController>(item.get(), nullptr, show, nullptr);
    controller->UpdateImages();
    QTest::qWait(20);
    return controller;
  }

  QStringList Pages() { return item->property("imageListModel").toStringList(); }

  QTemporaryDir folder;
  QQmlEngine engine;
  std::unique_ptr<QObject> item;
  std::shared_ptr<CurrentShow> show;
};

TEST_F(ScoreViewControllerOnFiles, pagesComeInNumberOrderAndOnlyPngEntriesNotStartingWithADotCount) {
  Write("Show.score", Tar({{"10.png", "ten"},
                           {"9.png", "nine"},
                           {"1.png", "one"},
                           {"cover.png", "cover"},
                           {"1.PNG", "upper"},
                           {"._1.png", "resource fork"},
                           {"./2.png", "dot slash"},
                           {"pages/3.png", "three"},
                           {"notes.txt", "text"}},
                          true));
  auto controller = Load();
  EXPECT_EQ(Pages(), (QStringList{PageUrl("cover"), PageUrl("one"), PageUrl("three"),
                                  PageUrl("nine"), PageUrl("ten")}));
  EXPECT_EQ(item->property("updateCalls").toInt(), 1);
}

TEST_F(ScoreViewControllerOnFiles, theFirstScoreFileByNameInAnyCaseIsUsed) {
  Write("b.SCORE", Tar({{"1.png", "from b"}}, false));
  Write("A.score", Tar({{"1.png", "from a"}}, false));
  auto controller = Load();
  EXPECT_TRUE(controller->ScoreFilePath().endsWith("A.score"));
  EXPECT_EQ(Pages(), QStringList{PageUrl("from a")});
}

TEST_F(ScoreViewControllerOnFiles, withoutAScoreFileTheItemGetsAnEmptyListAndNoUpdate) {
  auto controller = Load();
  EXPECT_TRUE(item->property("imageListModel").isValid());
  EXPECT_TRUE(Pages().isEmpty());
  EXPECT_EQ(item->property("updateCalls").toInt(), 0);
}

TEST_F(ScoreViewControllerOnFiles, aFileThatIsNoArchiveGivesAnEmptyListButStillUpdates) {
  Write("Show.score", QByteArray("this is not a tar archive at all", 32));
  auto controller = Load();
  EXPECT_TRUE(Pages().isEmpty());
  EXPECT_EQ(item->property("updateCalls").toInt(), 1);
}

TEST_F(ScoreViewControllerOnFiles, aPageNotificationSetsTheZeroBasedIndex) {
  auto controller = Load();
  controller->SetCurrentPage(3);
  EXPECT_EQ(item->property("currentIndex").toInt(), 2);
  controller->SetCurrentPage(0);
  EXPECT_EQ(item->property("currentIndex").toInt(), -1);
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
