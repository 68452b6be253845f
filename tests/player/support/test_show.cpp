#include "test_show.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace player_test {

namespace fs = std::filesystem;

double ToneOf(int songIndex, int bar)
{
    return 300.0 + 150.0 * (bar - 1) + 2000.0 * songIndex;
}

void WriteOgg(const std::string& path, const std::vector<short>& interleaved, int rate)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + path);
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, rate, 0.6f) != 0)
        throw std::runtime_error("vorbis encoder setup failed");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) {
        std::fwrite(page.header, 1, size_t(page.header_len), file);
        std::fwrite(page.body, 1, size_t(page.body_len), file);
    }
    size_t frames = interleaved.size() / 2;
    size_t done = 0;
    bool eos = false;
    while (!eos) {
        size_t chunk = std::min<size_t>(4096, frames - done);
        if (chunk > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(chunk));
            for (size_t i = 0; i < chunk; ++i) {
                buffer[0][i] = interleaved[2 * (done + i)] / 32768.0f;
                buffer[1][i] = interleaved[2 * (done + i) + 1] / 32768.0f;
            }
            vorbis_analysis_wrote(&dsp, int(chunk));
            done += chunk;
        } else {
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (!eos && ogg_stream_pageout(&stream, &page) != 0) {
                    std::fwrite(page.header, 1, size_t(page.header_len), file);
                    std::fwrite(page.body, 1, size_t(page.body_len), file);
                    if (ogg_page_eos(&page))
                        eos = true;
                }
            }
        }
        if (chunk == 0 && !eos) {
            while (ogg_stream_flush(&stream, &page) != 0) {
                std::fwrite(page.header, 1, size_t(page.header_len), file);
                std::fwrite(page.body, 1, size_t(page.body_len), file);
            }
            eos = true;
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    std::fclose(file);
}

TestShow::TestShow(std::vector<SongSpec> songs, int sampleRate)
{
    char pattern[] = "/tmp/vell-player-test.XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    folder_ = root_ + "/show";
    dataFolder_ = root_ + "/data";
    fs::create_directories(folder_ + "/data");
    fs::create_directories(dataFolder_);
    show_.showName = "Test Show";
    show_.customerName = "Test";
    show_.sampleRate = unsigned(sampleRate);
    show_.channels = 2;
    int page = 1;
    for (size_t s = 0; s < songs.size(); ++s) {
        const SongSpec& spec = songs[s];
        vell::ShowSong song;
        song.number = spec.number;
        song.title = spec.title.empty() ? "Song " + spec.number : spec.title;
        song.audioFile = "song" + spec.number + ".ogg";
        song.attacca = spec.attacca;
        song.ticksPerQuarter = 480;
        song.lengthTicks = unsigned(spec.bars) * kTicksPerBar;
        song.audioStartTick = 0;
        song.audioEndTick = song.lengthTicks;
        song.firstPlayableTick = 0;
        song.timeline = TL::Timeline({TL::KeySignature{0, 0, 0}}, {TL::Tempo::FromBpm(0, 240.0)}, {TL::Meter{0, 2, 4}});
        for (int bar = 1; bar <= spec.bars; ++bar) {
            unsigned tick = unsigned(bar - 1) * kTicksPerBar;
            song.barsBeats.emplace_back(tick, std::to_string(bar), 1);
            song.barsBeats.emplace_back(tick + kTicksPerBeat, std::to_string(bar), 2);
        }
        for (int bar = 1; bar <= spec.bars; bar += 4)
            song.pages.push_back({uint32_t(page++), unsigned(bar - 1) * kTicksPerBar});
        // One tone per bar, with a short ramp at each bar edge so the edges do not click.
        long long framesPerBar = (long long)(kSecondsPerBar * sampleRate);
        std::vector<short> pcm(size_t(framesPerBar * spec.bars * 2));
        for (int bar = 1; bar <= spec.bars; ++bar) {
            double f = ToneOf(int(s), bar);
            for (long long i = 0; i < framesPerBar; ++i) {
                double edge = std::min(1.0, std::min(double(i), double(framesPerBar - 1 - i)) / 48.0);
                double v = 0.5 * edge * std::sin(2.0 * M_PI * f * double(i) / sampleRate);
                short sample = short(std::lround(v * 32767.0));
                size_t at = size_t(((bar - 1) * framesPerBar + i) * 2);
                pcm[at] = sample;
                pcm[at + 1] = sample;
            }
        }
        WriteOgg(folder_ + "/data/" + song.audioFile, pcm, sampleRate);
        show_.songs.push_back(song);
    }
    vell::WriteShowData(show_, folder_ + "/test.showdata");
}

TestShow::~TestShow()
{
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void TestShow::WriteLog(const CL::ChangeLog& log, int major, int minor)
{
    CL::ChangeLog copy = log;
    copy.version = cmn::VELLVersion(uint16_t(major), uint16_t(minor));
    copy.SaveToFile(folder_ + "/" + CL::ChangeLogFileName("Test", copy.version));
}

CL::ChangeLog TestShow::LogWith(const std::string& songNumber, std::vector<std::shared_ptr<cmn::VellEvent>> events)
{
    CL::ChangeLog log;
    CL::SongLog& song = log.SongLogFor(songNumber);
    for (auto& event : events)
        song.Append(event);
    return log;
}

}  // namespace player_test
