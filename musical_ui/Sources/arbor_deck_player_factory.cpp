/*
 * Fills in the product's fixed description when constructed, and later builds its player from the
 * show folder, the product's data folder and playerOptions. The launcher reads the description
 * before any player exists, for instance to name the data folder.
 */
#include "arbor_deck_player_factory.h"

#include "vell_player/ad2_audio_interface.h"

#ifndef VELL_BUILD_TAG
#define VELL_BUILD_TAG ""
#endif

namespace vell::qt {

ArborDeckPlayerFactory::ArborDeckPlayerFactory() {
  displayName = QStringLiteral("Arbor|Deck");
  folderName = QStringLiteral("arbor_deck");
  // The launcher sends this number to the web service along with the show's credentials.
  productType = 1;
  versionMajor = 2;
  versionMinor = 19;
  versionPatch = 1;
  buildTag = QStringLiteral(VELL_BUILD_TAG);
  longLogoUrl = QStringLiteral("qrc:/images/arbor_deck_logo_light_long");
  cornerLogoUrl = QStringLiteral("qrc:/images/arbor_deck");
  albumArtEnabled = true;
  audioManagerEnabled = true;
  fadeEnabled = true;
  scoreEnabled = true;
  mixerEnabled = false;
  fadeShadingEnabled = true;
  oscEnabled = true;
  performanceEssentialsEnabled = true;
  audibleClickEnabled = false;
}

}  // namespace vell::qt

namespace vell::qt {

std::unique_ptr<Interface> ArborDeckPlayerFactory::CreatePlayer(
    const QString& showFolder, std::shared_ptr<vell::PlayerOscCallback> oscSender) {
  const std::string dataFolder = GetPlayerDataFolder().toStdString();
  // The vell:: prefix is needed: a bare CreatePlayer would find this member, not the free
  // function.
  return vell::CreatePlayer(showFolder.toStdString(), dataFolder, std::move(oscSender),
                            playerOptions);
}

}  // namespace vell::qt
