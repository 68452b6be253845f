// Decoding a 5-minute 48 kHz stereo Ogg Vorbis file into memory, against
// `oggdec -Q -R -o /dev/null` on the same file; median of 5 runs each, side by side.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio_engine.h"
#include "test_signals.h"

using Clock = std::chrono::steady_clock;

static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
    vell_audio_test::TempDir dir;
    const std::string path = dir.file("five-minutes.ogg");
    std::printf("writing %d s of 48 kHz stereo Ogg Vorbis...\n", seconds);
    // A chord with some movement, so the encoder has real work.
    auto pcm = vell_audio_test::Sine(220, 0.3, 2, 48000, 48000LL * seconds);
    const auto upper = vell_audio_test::Sine(331, 0.2, 2, 48000, 48000LL * seconds);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<short>(pcm[i] + upper[i] * ((i / 96000) % 2));
    vell_audio_test::WriteOggVorbis(path, pcm, 2, 48000, 0.5f);

    std::vector<double> ours, reference;
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        std::unique_ptr<vell_audio::AudioSampleContent> content(vell_audio::CreateAudioSampleContent(path));
        ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        start = Clock::now();
        const std::string command = "oggdec -Q -R -o /dev/null '" + path + "'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "oggdec failed\n");
            return 1;
        }
        reference.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        std::printf("run %d: engine %.3f s, oggdec %.3f s (%u frames)\n", run + 1, ours.back(), reference.back(),
                    content->GetSampleCount());
    }
    const double a = Median(ours), b = Median(reference);
    std::printf("median: engine %.3f s, oggdec %.3f s; engine speed = %.2f x oggdec (target >= 0.90)\n", a, b, b / a);
    return 0;
}
