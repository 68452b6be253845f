/*
 * Builds a throwaway show on disk whose audio reveals its own position, as a tone per bar or a
 * rising sweep. The constructor turns each SongSpec into a timeline, bar and page marks and an Ogg
 * Vorbis file, then writes the collected show data once all songs are in. Tests turn a heard
 * frequency back into a position with the same formulas that made the sound. The folders live as
 * long as the TestShow object, so logs must be written and read before it goes.
 */
#include "test_show.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "ogg_writer.h"

namespace player_test {

namespace fs = std::filesystem;

double ToneOf(int songIndex, int bar)
{
    // Song 1, bar 3 gives 300 + 300 + 2000 = 2600 Hz. Tones can coincide in long shows: song 0's
    // bar 41 and song 3's bar 1 are both 6300 Hz.
    return 300.0 + 150.0 * (bar - 1) + 2000.0 * songIndex;
}

namespace {
constexpr double kSweepStartHz = 150.0;
constexpr double kSweepSecondsPerOctave = 2.5;
}  // namespace

double SweepFrequencyAt(double songSeconds)
{
    return kSweepStartHz * std::pow(2.0, songSeconds / kSweepSecondsPerOctave);
}

double SweepSecondsAt(double frequency)
{
    // Inverse of SweepFrequencyAt: 300 Hz gives 2.5 s, and anything below 150 Hz a negative time.
    return kSweepSecondsPerOctave * std::log2(frequency / kSweepStartHz);
}

TestShow::TestShow(std::vector<SongSpec> songs, int sampleRate)
{
    char pattern[] = "/tmp/vell-player-test.XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern must be a writable array.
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
        const int bars = std::max(spec.bars, spec.repeatedToBars);
        song.lengthTicks = unsigned(bars) * kTicksPerBar;
        song.audioStartTick = 0;
        song.audioEndTick = song.lengthTicks;
        song.firstPlayableTick = 0;
        song.timeline = TL::Timeline({TL::KeySignature{0, 0, 0}}, {TL::Tempo::FromBpm(0, 240.0)}, {TL::Meter{0, 2, 4}});
        for (int bar = 1; bar <= bars; ++bar) {
            unsigned tick = unsigned(bar - 1) * kTicksPerBar;
            song.barsBeats.emplace_back(tick, std::to_string(bar), 1);
            song.barsBeats.emplace_back(tick + kTicksPerBeat, std::to_string(bar), 2);
        }
        // A page starts every four bars, and numbering runs on through the show: after an 8-bar
        // first song, the second begins on page 3.
        for (int bar = 1; bar <= bars; bar += 4)
            song.pages.push_back({uint32_t(page++), unsigned(bar - 1) * kTicksPerBar});
        // One tone per bar, with a short ramp at each bar edge so the edges do not click.
        const int rate = spec.fileRate > 0 ? spec.fileRate : sampleRate;
        const int channels = std::max(1, spec.channels);
        long long framesPerBar = (long long)(kSecondsPerBar * rate);
        std::vector<short> pcm(size_t(framesPerBar * spec.bars * channels));
        double phase = 0;
        for (long long i = 0; spec.sweep && i < framesPerBar * spec.bars; ++i) {
            // Summing each frame's phase step keeps the wave continuous while its frequency moves.
            phase += 2.0 * M_PI * SweepFrequencyAt(double(i) / rate) / rate;
            short sample = short(std::lround(0.5 * std::sin(phase) * 32767.0));
            for (int c = 0; c < channels; ++c)
                pcm[size_t(i * channels + c)] = sample;
        }
        for (int bar = 1; !spec.sweep && bar <= spec.bars; ++bar) {
            double f = ToneOf(int(s), bar);
            for (long long i = 0; i < framesPerBar; ++i) {
                // The gain climbs from 0 to 1 over 48 frames and falls likewise at the end: frame
                // 24 gets half.
                double edge = std::min(1.0, std::min(double(i), double(framesPerBar - 1 - i)) / 48.0);
                double v = 0.5 * edge * std::sin(2.0 * M_PI * f * double(i) / rate);
                short sample = short(std::lround(v * 32767.0));
                size_t at = size_t(((bar - 1) * framesPerBar + i) * channels);
                for (int c = 0; c < channels; ++c)
                    pcm[at + size_t(c)] = sample;
            }
        }
        // pcm holds only the first spec.bars bars; the last argument is the full length in frames,
        // 2,400,000 for 100 bars at 48 kHz.
        if (bars > spec.bars)
            vell_test::WriteRepeatedOggVorbis(folder_ + "/data/" + song.audioFile, pcm, channels, rate,
                                              (long long)(kSecondsPerBar * rate) * bars);
        else
            vell_test::WriteOggVorbis(folder_ + "/data/" + song.audioFile, pcm, channels, rate);
        show_.songs.push_back(song);
    }
    vell::WriteShowData(show_, folder_ + "/test.showdata");
}

TestShow::~TestShow()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void TestShow::WriteLog(const CL::ChangeLog& log, int major, int minor)
{
    CL::ChangeLog copy = log;
    // The same version goes into the log and its file name.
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
