/*
 * Judges from a few small reads whether a song can be played, and words the reason when it cannot.
 * ProbeOggVorbisFile takes channels and rate from the headers and the length from the last usable
 * page, then the reason functions test or describe the resulting AudioFileFormat. They share no
 * state, and an empty string means no objection.
 */
#include "audio_format_check.h"

#include <ogg/ogg.h>
#include <pulse/sample.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "audio_errors.h"

namespace vell_audio {

namespace {

// Enough for the largest page an Ogg stream can hold (65,307 bytes), twice over.
constexpr long kTailBytes = 1 << 17;

// The position of the last page of stream `serial` within the file's last
// kTailBytes whose checksum holds and that gives one; -1 when none does.
long long LastPagePosition(const std::string& path, long serial) {
    // Closes the file on each return path; the deleter is not run for a null pointer.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(file.get());
    // A file of 1,000,000 bytes is read from 868,928; one shorter than kTailBytes is read from its
    // start.
    const off_t from = size > kTailBytes ? size - kTailBytes : 0;
    // The size test covers both an empty file and a failed ftello, which gives -1.
    if (size <= 0 || fseeko(file.get(), from, SEEK_SET) != 0) return -1;
    std::vector<char> tail(static_cast<size_t>(size - from));
    if (std::fread(tail.data(), 1, tail.size(), file.get()) != tail.size()) return -1;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    std::memcpy(ogg_sync_buffer(&sync, static_cast<long>(tail.size())), tail.data(), tail.size());
    ogg_sync_wrote(&sync, static_cast<long>(tail.size()));
    long long position = -1;
    ogg_page page;
    // The tail usually begins in the middle of a page. A negative result counts bytes skipped
    // while looking for a page with a valid checksum, so the loop must go on; 0 means no further
    // complete page.
    for (long found; (found = ogg_sync_pageseek(&sync, &page)) != 0;) {
        // A page on which no packet ends has position -1 and is passed over. Later matches
        // overwrite earlier ones, which leaves the last.
        if (found > 0 && ogg_page_serialno(&page) == serial && ogg_page_granulepos(&page) >= 0)
            position = ogg_page_granulepos(&page);
    }
    ogg_sync_clear(&sync);
    return position;
}

std::string PlayingTime(long long frames, unsigned rate) {
    const long long seconds = frames / rate;
    char text[48];
    // Whole seconds only: 536,870,912 frames at 44,100 Hz are 12,173 seconds, written 3:22:53.
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace

AudioFileFormat ProbeOggVorbisFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw AudioSampleContentError("Error opening audio file " + path + ".");
    OggVorbis_File stream;
    // A partial open reads the three header packets and no audio.
    if (ov_test(file, &stream, nullptr, 0) != 0) {
        std::fclose(file);  // ov_test leaves a file it refused to the caller
        throw OggVorbisDecodeError("The file " + path + " is not an Ogg Vorbis stream.");
    }
    AudioFileFormat format;
    if (const vorbis_info* info = ov_info(&stream, -1)) {
        // A channel count or rate that is not positive becomes 0, which UnplayableFormatReason
        // refuses and SongTooLongReason treats as unknown.
        format.channelCount = info->channels > 0 ? static_cast<unsigned short>(info->channels) : 0;
        format.sampleRateHz = info->rate > 0 ? static_cast<unsigned int>(info->rate) : 0;
    }
    // Must be read before ov_clear wipes the stream; LastPagePosition then opens the file afresh.
    const long serial = ov_serialnumber(&stream, -1);
    ov_clear(&stream);  // closes the file
    format.declaredFrames = LastPagePosition(path, serial);
    return format;
}

std::string SongTooLongReason(const AudioFileFormat& format) {
    // Also keeps a zero out of the divisions by frameBytes here and by the rate in PlayingTime.
    if (format.declaredFrames < 0 || format.channelCount == 0 || format.sampleRateHz == 0) return {};
    const long long frameBytes = 2LL * format.channelCount;
    // Divides the bound instead of multiplying the frames, because a position taken from a file
    // could overflow the product. Stereo has 4 bytes a frame, so 536,870,912 frames still pass.
    if (format.declaredFrames <= kLargestSongPcmBytes / frameBytes) return {};
    char size[32];
    std::snprintf(size, sizeof size, "%.1f GiB",
                  static_cast<double>(format.declaredFrames) * static_cast<double>(frameBytes) / (1LL << 30));
    return "its audio lasts " + PlayingTime(format.declaredFrames, format.sampleRateHz) + " (" +
           std::to_string(format.channelCount) + " channels at " + std::to_string(format.sampleRateHz) +
           " Hz), which takes " + size + " once decoded, more than the " +
           std::to_string(kLargestSongPcmBytes >> 30) + " GiB a song may take";
}

// Needs a sampleRateHz above 0, since PlayingTime divides by it. The time shown is where decoding
// stopped, not the song's length.
std::string SongPastBoundReason(const AudioFileFormat& format) {
    return "its audio runs on past " + PlayingTime(format.declaredFrames, format.sampleRateHz) + " (" +
           std::to_string(format.channelCount) + " channels at " + std::to_string(format.sampleRateHz) +
           " Hz), more than the " + std::to_string(kLargestSongPcmBytes >> 30) +
           " GiB a song may take once decoded, whatever its last page says";
}

std::string UnplayableFormatReason(unsigned bitsPerChannel, unsigned channelCount, unsigned sampleRateHz) {
    // The checks run in order and the first that fails gives the reason.
    if (bitsPerChannel != 16)
        return "The audio has " + std::to_string(bitsPerChannel) + " bits per channel; only 16 can be played.";
    if (channelCount < 1 || channelCount > PA_CHANNELS_MAX)
        return "The audio has " + std::to_string(channelCount) + " channels; 1 to " + std::to_string(PA_CHANNELS_MAX) +
               " can be played.";
    if (sampleRateHz < 8000 || sampleRateHz > PA_RATE_MAX)
        return "The audio's sample rate of " + std::to_string(sampleRateHz) + " Hz cannot be played.";
    return {};
}

}  // namespace vell_audio
