/*
 * Gives a product description its base behaviour: no player, no mixer, a version text put together
 * from the number fields, and a data folder named by folderName under the user data base path. A
 * product that needs a player or a mixer overrides the virtual methods.
 */
#include "player_factory.h"

#include "qml_controller.h"
#include "vell/paths.h"

#include <QDir>

#include <filesystem>
#include <stdexcept>

#include "vell_player/interface.h"
#include "vell_player/player_osc_callback.h"

namespace vell {

PlayerFactory::~PlayerFactory() = default;

std::unique_ptr<Interface> PlayerFactory::CreatePlayer(const QString&,
                                                      std::shared_ptr<vell::PlayerOscCallback>) {
  throw std::logic_error("This product description makes no player.");
}

std::unique_ptr<vell::qt::QmlController> PlayerFactory::CreateMixerController(
    QObject*, QQmlApplicationEngine*, std::shared_ptr<Interface> player,
    std::shared_ptr<vell::AppSettings> settings) {
  player.reset();
  settings.reset();
  return nullptr;
}

QString PlayerFactory::GetVersionText() const {
  // Numbers are joined without padding: 2, 0 and 13 give "2.0.13".
  return QString::number(versionMajor) + "." + QString::number(versionMinor) + "." +
         QString::number(versionPatch);
}

QString PlayerFactory::GetBuildTag() const { return buildTag; }

std::string PlayerFactory::GetDataFolder() const {
  const std::filesystem::path folder =
      std::filesystem::path(vell::paths::UserDataBasePath().toStdString()) /
      folderName.toStdString();
  if (!std::filesystem::exists(folder)) {
    std::filesystem::create_directories(folder);  // throws filesystem_error on failure
  }
  return folder.string();
}

QString PlayerFactory::GetPlayerDataFolder() const {
  const QDir folder(QDir(vell::paths::UserDataBasePath()).filePath(folderName));
  if (!folder.exists()) {
    // The path "." is relative to the QDir, so this creates the folder itself along with its
    // missing parents. The result is dropped, and the path is returned either way.
    folder.mkpath(".");
  }
  return folder.absolutePath();
}

}  // namespace vell
