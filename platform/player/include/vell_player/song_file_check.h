#pragma once
// Whether a file can stand as a song's audio in a show folder, judged from its headers
// alone (no audio is decoded), as the player judges the songs of a show it opens: the
// show download asks it before a fetched song replaces the one in the folder.
// Any thread but the audio threads; never throws.

#include <string>

namespace vell::player {

// Empty when the file at `path` opens as Ogg Vorbis; otherwise why not, in words for
// the operator (the path is not repeated).
std::string SongFileRefusal(const std::string& path);

}  // namespace vell::player
