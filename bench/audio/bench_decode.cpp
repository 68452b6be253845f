// Decoding a 5-minute 48 kHz stereo Ogg Vorbis file into memory by the engine,
// against a bare libvorbisfile decode of the same file into memory
// (bare_vorbis_decode.h: a buffer with the engine's huge-page advice), both in
// this process, first each on one thread (as a song decodes during playback),
// then each on the threads the engine takes for a song loaded while nothing
// plays (DecodeThreadsWhileSilent). The two run alternately round by round (the
// order swapped every round); each round gives the ratio bare time / engine time
// (the engine's speed relative to the bare decode), summarised as min, median
// and max, with the machine's load beside every round. Each thread count's last
// line holds the median against the target (0.90: the engine's own work, its
// file read and checks, costs at most a tenth more than decoding alone).
//
//   bench_audio_decode [seconds of audio, default 300] [rounds, default 7]

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio_engine.h"
#include "bare_vorbis_decode.h"
#include "paired_rounds.h"
#include "test_signals.h"

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    constexpr double kTarget = 0.90;
    vell_audio_test::TempDir dir;
    const std::string path = dir.file("five-minutes.ogg");
    std::printf("writing %d s of 48 kHz stereo Ogg Vorbis...\n", seconds);
    // A chord with some movement, so the encoder has real work.
    auto pcm = vell_audio_test::Sine(220, 0.3, 2, 48000, 48000LL * seconds);
    const auto upper = vell_audio_test::Sine(331, 0.2, 2, 48000, 48000LL * seconds);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<short>(pcm[i] + upper[i] * ((i / 96000) % 2));
    vell_audio_test::WriteOggVorbis(path, pcm, 2, 48000, 0.5f);

    std::vector<int> threadCounts = {1};
    if (vell_audio::DecodeThreadsWhileSilent() > 1) threadCounts.push_back(vell_audio::DecodeThreadsWhileSilent());
    for (const int threads : threadCounts) {
        std::printf("%d decode thread%s each; machine load before: %s\n", threads, threads == 1 ? "" : "s",
                    bench::MachineLoad().c_str());
        std::vector<double> ours, reference, speed;
        for (int round = 0; round < rounds; ++round) {
            double engine = 0, bare = 0;
            unsigned frames = 0;
            long long bareFrames = 0;
            auto runEngine = [&] {
                const double start = bench::WallSeconds();
                std::unique_ptr<vell_audio::AudioSampleContent> content(
                    vell_audio::CreateAudioSampleContent(path, threads));
                engine = bench::WallSeconds() - start;
                frames = content->GetSampleCount();
            };
            auto runBare = [&] {
                const double start = bench::WallSeconds();
                const bench::BareDecode decoded = bench::BareVorbisDecode(path, threads);
                bare = bench::WallSeconds() - start;
                bareFrames = decoded.frames;
            };
            bench::RunPair(round, runEngine, runBare);
            if (bareFrames != frames) {
                std::fprintf(stderr, "the two decodes disagree: engine %u frames, bare %lld\n", frames, bareFrames);
                return 1;
            }
            ours.push_back(engine);
            reference.push_back(bare);
            speed.push_back(bare / engine);
            std::printf("round %d%s: engine %.3f s, bare decode %.3f s; engine speed %.2f x the bare decode's "
                        "(%u frames); load %s\n",
                        round + 1, round % 2 == 0 ? " (engine first)" : " (bare first)", engine, bare, bare / engine,
                        frames, bench::MachineLoad().c_str());
        }
        const bench::Summary a = bench::Summarise(ours), b = bench::Summarise(reference);
        std::printf("engine: median %.3f s (min %.3f, max %.3f); bare decode: median %.3f s (min %.3f, max %.3f)\n",
                    a.median, a.min, a.max, b.median, b.min, b.max);
        bench::PrintRatios("engine speed / the bare decode's", speed);
        const double median = bench::Percentile(speed, 0.5);
        std::printf("decode into memory on %d thread%s each, engine speed / bare libvorbisfile into a buffer with "
                    "the engine's huge-page advice, both in-process: median %.2f per pair (target >= %.2f): %s; "
                    "load %s\n",
                    threads, threads == 1 ? "" : "s", median, kTarget, median >= kTarget ? "met" : "MISSED",
                    bench::MachineLoad().c_str());
    }
    return 0;
}
