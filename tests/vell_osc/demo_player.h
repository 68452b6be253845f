#pragma once
// The real player on the demo show that the build writes, for tests that check
// what OSC commands and cues do to it. Audio goes to the test sink.
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>

#include "vell_player/ad2_audio_interface.h"

inline std::string DemoShowFolder() { return VELL_DEMO_SHOW_DIR; }

// The show name of the demo show's data.
inline const char* kDemoShowName = "Demo Musical";

inline std::shared_ptr<Interface> MakeDemoPlayer(const QTemporaryDir& dataFolder,
                                                 std::shared_ptr<vell::PlayerOscCallback> sender = nullptr) {
  vell::player::PlayerOptions options;
  if (const char* sink = std::getenv("VELL_TEST_SINK")) options.outputDeviceUid = sink;
  return std::shared_ptr<Interface>(
      vell::CreatePlayer(DemoShowFolder(), dataFolder.path().toStdString(), std::move(sender), options));
}
