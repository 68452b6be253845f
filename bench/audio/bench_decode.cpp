// Decoding a 5-minute 48 kHz stereo Ogg Vorbis file into memory, against
// `oggdec -Q -R -o /dev/null` on the same file (started directly, no shell).
// The two run alternately round by round (the order swapped every round); each
// round gives the ratio oggdec time / engine time (the engine's speed relative
// to oggdec), summarised as min, median and max, with the machine's load.
//
//   bench_audio_decode [seconds of audio, default 300] [rounds, default 7]

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio_engine.h"
#include "paired_rounds.h"
#include "test_signals.h"

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    vell_audio_test::TempDir dir;
    const std::string path = dir.file("five-minutes.ogg");
    std::printf("writing %d s of 48 kHz stereo Ogg Vorbis...\n", seconds);
    // A chord with some movement, so the encoder has real work.
    auto pcm = vell_audio_test::Sine(220, 0.3, 2, 48000, 48000LL * seconds);
    const auto upper = vell_audio_test::Sine(331, 0.2, 2, 48000, 48000LL * seconds);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<short>(pcm[i] + upper[i] * ((i / 96000) % 2));
    vell_audio_test::WriteOggVorbis(path, pcm, 2, 48000, 0.5f);

    std::printf("machine load before: %s\n", bench::MachineLoad().c_str());
    std::vector<double> ours, reference, speed;
    for (int round = 0; round < rounds; ++round) {
        double engine = 0, oggdec = 0, oggdecCpu = 0;
        unsigned frames = 0;
        auto runEngine = [&] {
            const double start = bench::WallSeconds();
            std::unique_ptr<vell_audio::AudioSampleContent> content(vell_audio::CreateAudioSampleContent(path));
            engine = bench::WallSeconds() - start;
            frames = content->GetSampleCount();
        };
        auto runOggdec = [&] {
            const double cpu = bench::ChildrenCpuSeconds();
            const double start = bench::WallSeconds();
            if (bench::RunDirect({"oggdec", "-Q", "-R", "-o", "/dev/null", path}) != 0) {
                std::fprintf(stderr, "oggdec failed\n");
                std::exit(1);
            }
            oggdec = bench::WallSeconds() - start;
            oggdecCpu = bench::ChildrenCpuSeconds() - cpu;
        };
        if (round % 2 == 0) {
            runEngine();
            runOggdec();
        } else {
            runOggdec();
            runEngine();
        }
        ours.push_back(engine);
        reference.push_back(oggdec);
        speed.push_back(oggdec / engine);
        std::printf("round %d: engine %.3f s, oggdec %.3f s (its CPU %.3f s); engine speed %.2f x oggdec (%u frames)\n",
                    round + 1, engine, oggdec, oggdecCpu, oggdec / engine, frames);
    }
    std::printf("machine load after: %s\n", bench::MachineLoad().c_str());
    const bench::Summary a = bench::Summarise(ours), b = bench::Summarise(reference);
    std::printf("engine: median %.3f s (min %.3f, max %.3f); oggdec: median %.3f s (min %.3f, max %.3f)\n", a.median,
                a.min, a.max, b.median, b.min, b.max);
    bench::PrintRatios("engine speed / oggdec's (target >= 0.90)", speed);
    return 0;
}
