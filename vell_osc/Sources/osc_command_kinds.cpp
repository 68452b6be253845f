#include "osc_command_kinds.h"

#include <set>
#include <stdexcept>
#include <string_view>

#include "osc_address.h"

namespace vell::osc {

namespace {

bool Parses(const std::string& address, OscAddress& parsed) {
  try {
    parsed = ParseOscAddress(address);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool IsTransport(const OscAddress& address) { return !address.isEvent && !address.isSfx; }

}  // namespace

bool IsLevelCommand(const std::string& address) {
  // Looked at for every datagram of a flood: most addresses are told apart by their end.
  std::string_view end(address);
  if (!end.empty() && end.back() == '/') end.remove_suffix(1);
  if (!end.ends_with("/volume") && !end.ends_with("/fadeto")) return false;
  OscAddress parsed;
  return Parses(address, parsed) && IsTransport(parsed) && (parsed.command == "volume" || parsed.command == "fadeto");
}

bool OnlyChangesLevelOrStep(const std::string& address) {
  OscAddress parsed;
  if (!Parses(address, parsed)) return true;
  const std::string& command = parsed.command;
  if (parsed.isEvent) return false;
  if (parsed.isSfx) return command != "play" && command != "stop";
  static const std::set<std::string> kTransport = {"stop",     "play",     "pause",      "advance",   "go",
                                                    "nextsong", "prevsong", "nextmarker", "prevmarker", "fadeout"};
  return kTransport.count(command) == 0;
}

SongCommand SongCommandOf(const std::string& address) {
  SongCommand kind;
  OscAddress parsed;
  if (!Parses(address, parsed)) return kind;
  if (parsed.isEvent) {
    kind.keepsEarlierSongChange = true;  // an event jump past the song's end moves to the next song
    return kind;
  }
  if (parsed.isSfx) return kind;
  const std::string& command = parsed.command;
  if (command == "nextsong" || command == "prevsong") {
    kind.changesSong = true;
  } else if (command == "play" && !parsed.song.empty()) {
    kind.changesSong = true;
    kind.playsNamedSong = true;
    kind.show = parsed.show;
    kind.song = parsed.song;
  } else if (command == "fadeout") {
    kind.keepsEarlierSongChange = true;  // its end moves on to the next song
  } else if (command == "fadeto" || command == "volumeup" || command == "volumedown") {
    // Taken or refused by the song selector: the song current at the time decides.
    kind.keepsEarlierSongChange = !parsed.song.empty();
  }
  return kind;
}

}  // namespace vell::osc
