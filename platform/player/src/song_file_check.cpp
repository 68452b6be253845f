#include "vell_player/song_file_check.h"

#include "audio_errors.h"
#include "audio_format_check.h"

namespace vell::player {

std::string SongFileRefusal(const std::string& path) {
    try {
        vell_audio::ProbeOggVorbisFile(path);
        return {};
    } catch (const vell_audio::OggVorbisDecodeError&) {
        return "it does not open as Ogg Vorbis audio";
    } catch (const std::exception&) {
        return "it cannot be opened";
    }
}

}  // namespace vell::player
