#include "vell_player/song_file_check.h"

#include "audio_format_check.h"
#include "ogg_vorbis_stream_check.h"

namespace vell::player {

std::string SongFileRefusal(const std::string& path) {
    // A song too long to hold is refused from its headers and last page, before the
    // walk goes through the whole file; a file that does not open as Ogg Vorbis is
    // left to the walk, which says why.
    try {
        const std::string tooLong = vell_audio::SongTooLongReason(vell_audio::ProbeOggVorbisFile(path));
        if (!tooLong.empty())
            return tooLong;
    } catch (const std::exception&) {
    }
    try {
        const vell_audio::OggVorbisStreamVerdict verdict = vell_audio::CheckOggVorbisFile(path);
        if (!verdict.fault.empty())
            return "it " + verdict.fault;
        // Pages whose positions understate what they hold decode to all of it.
        vell_audio::AudioFileFormat walked;
        walked.channelCount = static_cast<unsigned short>(verdict.channelCount);
        walked.sampleRateHz = verdict.sampleRateHz;
        walked.declaredFrames = verdict.framesInPackets;
        if (std::string tooLong = vell_audio::SongTooLongReason(walked); !tooLong.empty())
            return tooLong;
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
