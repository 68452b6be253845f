#pragma once
// What a waiting command may be merged with, so that a flood of commands can be
// thinned without changing what the show ends up doing. Plain functions of the
// decoded address; an address that does not parse is none of the kinds below (it
// only gives an error report).
//
// - A level command (the transport's "volume" and "fadeto") only sets a level:
//   the newest one of an address stands for every older one still waiting.
// - A song change ("nextsong", "prevsong", a "play" that names a song) is made
//   moot by a later play of another song, as long as what lies between either
//   acts on the song's place and transport (which the later load starts afresh)
//   or does not depend on the song at all. What lies between and depends on the
//   song in a way a load does not undo (an event jump, a fade-out whose end moves
//   to the next song, a level command for one song) keeps the change.
#include <string>

namespace vell::osc {

bool IsLevelCommand(const std::string& address);

bool OnlyChangesLevelOrStep(const std::string& address);

struct SongCommand {
  // nextsong, prevsong, or a play with a song selector.
  bool changesSong = false;
  // A play with a song selector: the show and song it names.
  bool playsNamedSong = false;
  std::string show;
  std::string song;
  // A command between a song change and a later play of another song that keeps
  // the change from being dropped.
  bool keepsEarlierSongChange = false;
};

SongCommand SongCommandOf(const std::string& address);

}  // namespace vell::osc
