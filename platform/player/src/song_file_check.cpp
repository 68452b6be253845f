#include "vell_player/song_file_check.h"

#include "audio_format_check.h"
#include "ogg_vorbis_stream_check.h"

namespace vell::player {

std::string SongFileRefusal(const std::string& path) {
    try {
        const vell_audio::OggVorbisStreamVerdict verdict = vell_audio::CheckOggVorbisFile(path);
        if (!verdict.fault.empty())
            return "it " + verdict.fault;
        std::string format = vell_audio::UnplayableFormatReason(16, verdict.channelCount, verdict.sampleRateHz);
        if (format.empty())
            return format;
        if (format.back() == '.')
            format.pop_back();
        return "its format cannot be played (" + format + ")";
    } catch (const std::exception&) {
        return "it cannot be opened";
    }
}

}  // namespace vell::player
