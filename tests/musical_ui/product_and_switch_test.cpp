/*
 * Checks which arguments count as the console switch, what the Arbor|Deck product description and
 * its base class hold, and how the product's data folder is found and created. The folder tests
 * steer the product through XDG_DATA_HOME, which belongs to the whole process, so each sets it
 * through a scoped helper before it calls the factory. The expected folder is then always
 * "arbor_deck" directly below the temporary path. The remaining tests compare plain values and
 * touch no files.
 */
#include "arbor_deck_player_factory.h"
#include "console_switch.h"
#include "qml_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>
#include <vector>

namespace {

// Points the user data base path at a temporary folder for one test.
class DataHome {
 public:
  // previous_ is initialised before folder_ and before the body runs, so the old value is read
  // before the variable is overwritten.
  DataHome() : previous_(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_DATA_HOME", folder_.path().toLocal8Bit());
  }
  // The destructor body runs before the members are destroyed, so the variable stops pointing at
  // the folder before folder_ deletes it.
  ~DataHome() { qputenv("XDG_DATA_HOME", previous_); }
  QString Path() const { return folder_.path(); }

 private:
  QByteArray previous_;
  QTemporaryDir folder_;
};

TEST(ConsoleSwitchTest, onlyTheExactSwitchesAnywhereAfterTheProgramNameCount) {
  struct Case {
    std::vector<std::string> arguments;
    bool expected;
  };
  // The refused cases each miss by one detail: letter case, number of dashes, an attached value or
  // a doubled letter. "show -platform -c" shows that the switch may follow other arguments.
  const std::vector<Case> cases = {
      {{}, false},
      {{"-c"}, true},
      {{"--console"}, true},
      {{"show", "-platform", "-c"}, true},
      {{"-c", "--console"}, true},
      {{"-C"}, false},
      {{"--Console"}, false},
      {{"c"}, false},
      {{"--c"}, false},
      {{"-console"}, false},
      {{"---console"}, false},
      {{"-c=1"}, false},
      {{"--console=yes"}, false},
      {{"-cc"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> storage = {"arbor_deck2"};
    storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of storage, so they are taken only once it is complete; a
    // later insertion could move the strings and leave them dangling.
    for (std::string& s : storage) {
      argv.push_back(s.data());
    }
    const std::string shown = storage.size() > 1 ? storage.back() : "(none)";
    EXPECT_EQ(vell::qt::HasConsoleSwitch(static_cast<int>(argv.size()), argv.data()), c.expected)
        << shown;
  }
  // The program name itself is never taken for the switch.
  std::string onlyName = "-c";
  // With a count of 1 the only entry is the program name, so a search that began at index 0 would
  // wrongly find "-c" here.
  char* argv[] = {onlyName.data()};
  EXPECT_FALSE(vell::qt::HasConsoleSwitch(1, argv));
}

TEST(ProductDescriptionTest, thisProductIsArborDeckTwoNineteenOne) {
  const vell::qt::ArborDeckPlayerFactory product;
  EXPECT_EQ(product.displayName, "Arbor|Deck");
  EXPECT_EQ(product.folderName, "arbor_deck");
  EXPECT_EQ(product.productType, 1);
  EXPECT_EQ(product.GetVersionText(), "2.19.1");
  EXPECT_EQ(product.GetBuildTag(), "");
  EXPECT_EQ(product.longLogoUrl, "qrc:/images/arbor_deck_logo_light_long");
  EXPECT_EQ(product.cornerLogoUrl, "qrc:/images/arbor_deck");
  EXPECT_TRUE(product.albumArtEnabled);
  EXPECT_TRUE(product.audioManagerEnabled);
  EXPECT_TRUE(product.fadeEnabled);
  EXPECT_TRUE(product.scoreEnabled);
  EXPECT_FALSE(product.mixerEnabled);
  EXPECT_TRUE(product.fadeShadingEnabled);
  EXPECT_TRUE(product.oscEnabled);
  EXPECT_TRUE(product.performanceEssentialsEnabled);
  EXPECT_FALSE(product.audibleClickEnabled);
}

TEST(ProductDescriptionTest, baseDescriptionDefaults) {
  const vell::PlayerFactory base;
  EXPECT_EQ(base.GetVersionText(), "0.0.0");
  EXPECT_TRUE(base.displayName.isEmpty());
  EXPECT_TRUE(base.fadeShadingEnabled);
  EXPECT_TRUE(base.oscEnabled);
  EXPECT_FALSE(base.albumArtEnabled);
}

TEST(ProductDescriptionTest, eitherFolderOperationCreatesTheMissingDataFolder) {
  {
    DataHome home;
    const vell::qt::ArborDeckPlayerFactory product;
    const std::string folder = product.GetDataFolder();
    EXPECT_EQ(folder, (std::filesystem::path(home.Path().toStdString()) / "arbor_deck").string());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
  {
    // A second, fresh home: the folder made by the first block's call cannot satisfy this check.
    DataHome home;
    const vell::qt::ArborDeckPlayerFactory product;
    const QString folder = product.GetPlayerDataFolder();
    EXPECT_EQ(folder, QDir(home.Path()).absoluteFilePath("arbor_deck"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
  }
}

TEST(ProductDescriptionTest, anExistingDataFolderIsLeftAsItIs) {
  DataHome home;
  ASSERT_TRUE(QDir(home.Path()).mkpath("arbor_deck"));
  const QString marker = QDir(home.Path()).filePath("arbor_deck/general_settings.vell");
  {
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\ndefaultVolume=0.5\n");
  }
  const vell::qt::ArborDeckPlayerFactory product;
  product.GetDataFolder();
  product.GetPlayerDataFolder();
  QFile file(marker);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "[General]\ndefaultVolume=0.5\n");
}

TEST(ProductDescriptionTest, aDataFolderThatCannotBeMadeThrowsFromGetDataFolder) {
  DataHome home;
  {
    QFile blocker(QDir(home.Path()).filePath("arbor_deck"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  // The base path now runs through a regular file, so no directory can be created below it. The
  // destructor of home still puts back the value from before the test.
  qputenv("XDG_DATA_HOME", QDir(home.Path()).filePath("arbor_deck/below").toLocal8Bit());
  const vell::qt::ArborDeckPlayerFactory product;
  EXPECT_THROW(product.GetDataFolder(), std::filesystem::filesystem_error);
}

TEST(ProductDescriptionTest, thisProductHasNoMixer) {
  vell::qt::ArborDeckPlayerFactory product;
  auto settings = std::shared_ptr<vell::AppSettings>();
  EXPECT_EQ(product.CreateMixerController(nullptr, nullptr, nullptr, settings), nullptr);
}

}  // namespace
