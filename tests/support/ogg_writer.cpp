/*
 * Encodes 16-bit PCM to Ogg Vorbis, and makes long files by repeating the packets of a short
 * encoded clip instead of encoding their whole length. WriteOggVorbis does the real encoding. The
 * three long-file writers each have it write a temporary file beside the target, then hand that to
 * RepeatClip with a test that says when the output is long enough. RepeatClip takes the clip apart
 * into packets, deletes it, and lays the packets into a new stream with positions counted afresh.
 */
#include "ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

namespace vell_test {

void WriteOggVorbis(const std::string& path, const std::vector<short>& interleaved, int channels, int rate,
                    float quality) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + path);
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        std::fclose(out);
        throw std::runtime_error("vorbis encoder refused the format");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1234);

    auto writePage = [&](const ogg_page& page) {
        std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), out);
        std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), out);
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Flushing closes the page after the three headers even though it isn't full, because Vorbis
    // audio must begin on a page of its own.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) writePage(page);

    const long long frames = static_cast<long long>(interleaved.size()) / channels;
    long long done = 0;
    bool eos = false;
    // Each round feeds up to 4096 frames and drains what the encoder has ready. For 10000 frames
    // the chunks are 4096, 4096, 1808 and then 0, the last being the end signal.
    while (!eos) {
        const long long chunk = std::min<long long>(4096, frames - done);
        if (chunk > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
            // The encoder wants one float array per channel, so the interleaved samples are split
            // up and scaled to -1.0 up to just under 1.0.
            for (long long i = 0; i < chunk; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = interleaved[static_cast<size_t>((done + i) * channels + c)] / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
            done += chunk;
        } else {
            // Zero frames tell the encoder that the input is over, so it releases the blocks it
            // still holds and marks the last packet as the end of the stream.
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (!eos && ogg_stream_pageout(&stream, &page) != 0) {
                    writePage(page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        // After the end signal nothing more will come, so pages still waiting are forced out and
        // the loop ends even if no end-of-stream page was seen.
        if (chunk <= 0 && !eos) {
            while (ogg_stream_flush(&stream, &page) != 0) writePage(page);
            eos = true;
        }
    }
    std::fclose(out);
    // The block and the encoder state refer to the info, so the info is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
}

namespace {

// Chords over a slow change and some hiss, so the encoder spends bits as on music.
std::vector<short> MusicClip(int rate, long long frames) {
    std::vector<short> pcm(static_cast<size_t>(frames * 2));
    unsigned noise = 1;
    for (long long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double chord = std::sin(2 * M_PI * 220 * t) + 0.6 * std::sin(2 * M_PI * 277.2 * t * (1 + 0.01 * t)) +
                             0.4 * std::sin(2 * M_PI * 329.6 * t) + 0.3 * std::sin(2 * M_PI * 1760 * t * (1 + 0.1 * std::sin(t)));
        for (int c = 0; c < 2; ++c) {
            // A fixed seed and unsigned wraparound give the same hiss on every run. The top 24
            // bits become a value from -0.05 to just under 0.05.
            noise = noise * 1664525u + 1013904223u;
            const double hiss = (static_cast<double>(noise >> 8) / (1 << 24) - 0.5) * 0.1;
            // The chord's four parts add up to at most 2.3, so a sample peaks at about 0.2 * 2.3 +
            // 0.05 = 0.51 of full scale and fits a short.
            pcm[static_cast<size_t>(i * 2 + c)] =
                static_cast<short>(std::lround((0.2 * chord * (c == 0 ? 1.0 : std::cos(t)) + hiss) * 32767));
        }
    }
    return pcm;
}

}  // namespace

namespace {

// Writes to `path` the audio packets of the encoded clip at `clipPath` (removed
// after), repeated until `enough(bytes written, frames written)`; the last page
// ends the stream.
void RepeatClip(const std::string& path, const std::string& clipPath,
                const std::function<bool(long long, long long)>& enough, long long lastPosition = -1) {
    std::string clip;
    {
        std::ifstream in(clipPath, std::ios::binary);
        clip.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Removed before the check below, so the temporary file goes even when it turns out empty.
    std::remove(clipPath.c_str());
    if (clip.empty()) throw std::runtime_error("cannot read " + clipPath);

    // The clip's packets: three headers, then the audio with each packet's block size.
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole clip goes into the sync buffer at once, so the page loop never has to refill it.
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(clip.size()));
    std::copy(clip.begin(), clip.end(), buffer);
    ogg_sync_wrote(&sync, static_cast<long>(clip.size()));
    ogg_stream_state in;
    bool inReady = false;
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    std::vector<std::vector<unsigned char>> headers;
    std::vector<std::pair<std::vector<unsigned char>, long>> audio;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        // The stream needs the serial number of the clip's first page, so it is set up only once
        // that page is there.
        if (!inReady) {
            ogg_stream_init(&in, ogg_page_serialno(&page));
            inReady = true;
        }
        ogg_stream_pagein(&in, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&in, &packet) == 1) {
            // Copied, since the packet points into memory the stream reuses for later pages.
            std::vector<unsigned char> data(packet.packet, packet.packet + packet.bytes);
            if (headers.size() < 3) {
                // The info must have read all three headers before vorbis_packet_blocksize can
                // tell an audio packet's block size.
                vorbis_synthesis_headerin(&info, &comment, &packet);
                headers.push_back(std::move(data));
            } else {
                audio.emplace_back(std::move(data), vorbis_packet_blocksize(&info, &packet));
            }
        }
    }
    if (inReady) ogg_stream_clear(&in);
    ogg_sync_clear(&sync);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // The clip's first and last packets (the encoder's start and end) are left out of the loop.
    if (headers.size() < 3 || audio.size() < 8) throw std::runtime_error("the clip for " + path + " did not encode");
    // With the least allowed, 8 packets, the loop runs over indexes 2 to 5.
    const size_t first = 2, end = audio.size() - 2;

    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + path);
    long long written = 0;
    auto writePage = [&](const ogg_page& p) {
        std::fwrite(p.header, 1, static_cast<size_t>(p.header_len), out);
        std::fwrite(p.body, 1, static_cast<size_t>(p.body_len), out);
        // Counts page headers too, so a byte target means file size. Packets still waiting in the
        // stream are not counted yet.
        written += p.header_len + p.body_len;
    };
    ogg_stream_state stream;
    ogg_stream_init(&stream, 4321);
    ogg_int64_t number = 0;
    for (auto& header : headers) {
        ogg_packet packet{header.data(), static_cast<long>(header.size()), number == 0, 0, 0, number};
        ogg_stream_packetin(&stream, &packet);
        ++number;
    }
    while (ogg_stream_flush(&stream, &page) != 0) writePage(page);
    ogg_int64_t frames = 0;
    long previous = 0;
    for (size_t i = first; !enough(written, frames); i = i + 1 < end ? i + 1 : first) {
        auto& [data, block] = audio[i];
        // Vorbis blocks overlap, so a packet completes a quarter of the previous block plus a
        // quarter of its own: 2048 after 2048 adds 1024 frames, 2048 after 256 adds 576. The first
        // packet has nothing to overlap with and adds none.
        if (previous > 0) frames += previous / 4 + block / 4;
        previous = block;
        // The end flag must be set before the packet goes in, so this looks ahead: 4096 bytes for
        // data not yet paged out, and half a block for the frames a next packet of equal size
        // would add. For 48000 frames in blocks of 2048, the packet at 47104 is the last, as 48128
        // would reach the target.
        const bool last = enough(written + static_cast<long long>(data.size()) + 4096, frames + block / 2);
        ogg_packet packet{data.data(), static_cast<long>(data.size()), 0, last ? 1 : 0,
                          last && lastPosition >= 0 ? lastPosition : frames, number++};
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) writePage(page);
        if (last) break;
    }
    while (ogg_stream_flush(&stream, &page) != 0) writePage(page);
    ogg_stream_clear(&stream);
    // Buffered writes may fail only when the file is closed, so the result is checked here.
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void WriteLongOggVorbis(const std::string& path, long long bytes, float quality) {
    constexpr int kRate = 48000;
    const std::string clipPath = path + ".clip";
    WriteOggVorbis(clipPath, MusicClip(kRate, kRate * 20), 2, kRate, quality);
    RepeatClip(path, clipPath, [bytes](long long written, long long) { return written >= bytes; });
}

// The clip must encode to at least 8 audio packets, or RepeatClip throws. Repeats join at packet
// edges inside the clip, not at its ends, so even a clip that loops cleanly may jump there.
void WriteRepeatedOggVorbis(const std::string& path, const std::vector<short>& clip, int channels, int rate,
                            long long frames) {
    const std::string clipPath = path + ".clip";
    WriteOggVorbis(clipPath, clip, channels, rate);
    RepeatClip(path, clipPath, [frames](long long, long long written) { return written >= frames; });
}

void WriteSilentOggVorbis(const std::string& path, long long frames, int channels, int rate, long long lastPosition) {
    const std::string clipPath = path + ".clip";
    WriteOggVorbis(clipPath, std::vector<short>(static_cast<size_t>(rate) * static_cast<size_t>(channels), 0), channels,
                   rate, 0.0f);
    // Passing `frames` as the last position hides that the loop stops up to about a packet short
    // of it.
    RepeatClip(path, clipPath, [frames](long long, long long written) { return written >= frames; },
               lastPosition < 0 ? frames : lastPosition);
}

}  // namespace vell_test
