#pragma once
// Whether a file can stand as a song's audio in a show folder: it must declare no
// more audio than the engine holds for a song (judged from its headers and last
// page first, see audio_format_check.h) and read to its end as one whole Ogg Vorbis
// stream (every page and packet gone through, see the engine's
// ogg_vorbis_stream_check.h) in a format the engine plays. The show
// download asks it before a fetched song replaces the one in the folder.
// Any thread but the audio threads (it reads the whole file, in pieces); never throws.

#include <string>

namespace vell::player {

// Empty when the file at `path` may stand as a song's audio; otherwise why not, in
// words for the operator (the path is not repeated).
std::string SongFileRefusal(const std::string& path);

}  // namespace vell::player
