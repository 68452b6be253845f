#pragma once

// vell::PlayerFactory describes one product of the family that this program serves (names,
// version, logos, feature switches) and makes what differs between products: the player of a
// show folder and, for products with a mixer, the mixer's controller.
//
// The application makes the product's description, the launcher owns it and the main window's
// controller reads its members directly. GUI thread only. GetDataFolder throws
// std::filesystem::filesystem_error when the data folder cannot be created.

#include <QString>

#include <memory>
#include <string>

#include "vell_player/player_options.h"

class Interface;
class QObject;
class QQmlApplicationEngine;

namespace vell {
class AppSettings;
class PlayerOscCallback;
}
namespace vell::qt {
class QmlController;
}

namespace vell {

class PlayerFactory {
 public:
  virtual ~PlayerFactory();

  // The player of a show folder, with the OSC sender (may be null) and playerOptions.
  // Throws what the player's construction throws; this base makes no player
  // (std::logic_error).
  virtual std::unique_ptr<Interface> CreatePlayer(const QString& showFolder,
                                                  std::shared_ptr<vell::PlayerOscCallback> oscSender);

  // The mixer's controller for products that show a mixer; this base has none (null).
  virtual std::unique_ptr<vell::qt::QmlController> CreateMixerController(
      QObject* mixerItem, QQmlApplicationEngine* engine, std::shared_ptr<Interface> player,
      std::shared_ptr<vell::AppSettings> settings);

  // major.minor.patch in decimal.
  QString GetVersionText() const;
  QString GetBuildTag() const;
  // The product data folder (user data base path joined with the folder name), created with
  // its parents when missing.
  std::string GetDataFolder() const;
  // The same folder as an absolute path, made through QDir; a failure to create it is not
  // reported here.
  QString GetPlayerDataFolder() const;

  QString displayName;
  QString folderName;  // also the data folder's name
  int productType = 0;
  int versionMajor = 0;
  int versionMinor = 0;
  int versionPatch = 0;
  QString buildTag;
  QString longLogoUrl;    // without suffix
  QString cornerLogoUrl;  // without suffix

  // Feature switches.
  bool albumArtEnabled = false;
  bool audioManagerEnabled = false;
  bool fadeEnabled = false;
  bool scoreEnabled = false;
  bool mixerEnabled = false;
  bool fadeShadingEnabled = true;
  bool oscEnabled = true;
  bool performanceEssentialsEnabled = false;
  bool audibleClickEnabled = false;

  // Handed to every player this factory makes; the default MIDI system is the ALSA
  // sequencer. Tests put an in-process MIDI system here before the launcher runs.
  vell::player::PlayerOptions playerOptions;
};

}  // namespace vell
