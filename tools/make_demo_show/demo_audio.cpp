/*
 * Renders a song's beats as a synthetic guide track and stores it as an Ogg Vorbis file. Each beat
 * gets a quiet tone on the tonic of the key in force and a short click at its start, mixed into
 * one mono buffer. That buffer is copied to every channel and fed to the encoder in chunks, whose
 * packets are gathered into Ogg pages in memory. The headers must come before the audio and the
 * end-of-stream mark after it, and the file is written once everything is encoded.
 */
#include "demo_audio.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <vector>

#include "demo_plan.h"
#include "vell/file_helpers.h"

namespace demo {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Beats must be in ascending tick order, as each one lasts until the next one's tick and the last
// until audioEndTick. Time before the first beat stays silent.
std::vector<float> Synthesise(const vell::ShowSong& song, uint32_t sampleRate) {
    const size_t frames = static_cast<size_t>(std::llround(song.TickToSeconds(song.audioEndTick) * sampleRate));
    std::vector<float> mono(frames, 0.0f);
    const auto& beats = song.barsBeats;
    for (size_t i = 0; i < beats.size(); ++i) {
        const size_t start = static_cast<size_t>(std::llround(song.TickToSeconds(beats[i].tick) * sampleRate));
        const uint32_t endTick = i + 1 < beats.size() ? beats[i + 1].tick : song.audioEndTick;
        // Rounded just as the next beat's start is, so neighbouring tones meet without gap or
        // overlap.
        const size_t end = std::min(frames, static_cast<size_t>(std::llround(song.TickToSeconds(endTick) * sampleRate)));
        const TL::KeySignature* key = song.timeline.KeyAt(beats[i].tick);
        const double tonic = TonicFrequency(key ? key->sharpsFlats : 0, key ? key->mode : 0);
        const size_t fade = sampleRate / 200;  // 5 ms
        for (size_t f = start; f < end; ++f) {
            const size_t n = f - start;
            double envelope = 1.0;
            if (n < fade) envelope = static_cast<double>(n) / fade;
            // Taking the smaller ramp matters for beats shorter than two fades: with a fade of 240
            // frames, a beat of 300 peaks at 150 / 240 = 0.625.
            if (end - f < fade) envelope = std::min(envelope, static_cast<double>(end - f) / fade);
            // Phase from the song's start keeps the tone continuous across beats of one key.
            mono[f] += static_cast<float>(0.2 * envelope * std::sin(2 * kPi * tonic * f / sampleRate));
        }
        const double clickLevel = beats[i].beat == 1 ? 0.9 : 0.7;
        // After 15 ms the decay is down to exp(-4.5), about 1 % of the click's level, so cutting
        // it there is hardly audible.
        const size_t clickFrames = sampleRate * 15 / 1000;
        // Bounded by the buffer and not by the beat, so a click may ring into the next one. That
        // is why samples are added.
        for (size_t n = 0; n < clickFrames && start + n < frames; ++n) {
            const double t = static_cast<double>(n) / sampleRate;
            mono[start + n] += static_cast<float>(clickLevel * std::exp(-t * 300.0) * std::sin(2 * kPi * 2000.0 * t));
        }
    }
    return mono;
}

}  // namespace

void WriteSongAudio(const vell::ShowSong& song, uint32_t sampleRate, uint32_t channels, const std::string& path) {
    const std::vector<float> mono = Synthesise(song, sampleRate);

    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, static_cast<long>(channels), static_cast<long>(sampleRate), 0.4f) != 0)
        throw std::runtime_error("the Vorbis encoder refused " + std::to_string(sampleRate) + " Hz");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", song.title.c_str());
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // The mask keeps the stream's serial number within a non-negative int.
    ogg_stream_init(&stream, static_cast<int>(std::hash<std::string>()(song.number) & 0x7FFFFFFF));

    std::vector<unsigned char> out;
    // Copies at once, because a page points into the stream's own memory, which later calls reuse.
    auto append = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Vorbis requires audio to begin on a fresh page, so the headers are flushed even if their
    // page is not full.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) append(page);

    // Moves every finished block through analysis and bitrate management into the stream. Only
    // full pages are taken here; the rest waits for the final flush.
    auto drain = [&]() {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) append(page);
            }
        }
    };
    constexpr size_t kChunk = 4096;
    // 10000 samples go in as 4096, 4096 and 1808.
    for (size_t at = 0; at < mono.size(); at += kChunk) {
        const size_t n = std::min(kChunk, mono.size() - at);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        for (uint32_t c = 0; c < channels; ++c) std::copy(mono.begin() + at, mono.begin() + at + n, buffer[c]);
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        drain();
    }
    // Zero samples mark the end of the stream and release what the encoder still holds, so a last
    // drain and flush must follow.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0) append(page);

    // The info is cleared last because the encoder state refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    vell::WriteBinaryFile(out, path);
}

}  // namespace demo
