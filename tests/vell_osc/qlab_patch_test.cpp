/*
 * Exports the demo show's QLab patch to a file and compares it byte for byte with a stored one. It
 * also checks that a writer without a player throws and leaves its stream empty.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "demo_player.h"
#include "qlab_patch_writer.h"

namespace {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

}  // namespace

TEST(QLabPatch, theDemoShowsPatchEqualsTheHandWrittenFile) {
  QTemporaryDir dataFolder, exportFolder;
  std::shared_ptr<Interface> player = MakeDemoPlayer(dataFolder);
  const QString path = exportFolder.filePath(QString::fromStdString(QLabPatchWriter::FileName()));
  EXPECT_EQ(QLabPatchWriter::FileName(), "qlab_network_patch_definition.qlabnetwork");
  for (int pass = 0; pass < 2; ++pass) {  // a second export replaces the first
    // The stream closes at the end of each pass, so the data is on file before it is read back.
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    // A failed write throws here instead of leaving a short file to be compared.
    out.exceptions(std::ios::failbit | std::ios::badbit);
    QLabPatchWriter(player).Write(out);
  }
  player->Shutdown();
  const QByteArray golden = ReadFile(QString(VELL_OSC_TEST_DATA) + "/qlab_patch_demo_show.qlabnetwork");
  EXPECT_EQ(ReadFile(path).toStdString(), golden.toStdString());
}

TEST(QLabPatch, withoutAPlayerNothingIsWritten) {
  std::ostringstream out;
  try {
    QLabPatchWriter(nullptr).Write(out);
    FAIL() << "wrote without a player";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "QLab File Writer has no data to write.");
  }
  EXPECT_TRUE(out.str().empty());
}
