/*
 * Builds the two objects a caller needs: decoded song content, and an output chain handed back
 * through its filter end. Each new object stays in a unique_ptr until it is handed over, so an
 * exception on the way frees it.
 */
#include "audio_engine.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "linux/audio_sample_output_impl.h"
#include "pitch_tempo_audio_filter.h"

namespace vell_audio {

AudioSampleContent* CreateAudioSampleContent(const std::string& path, int decodeThreads) {
    auto content = std::make_unique<AudioSampleContent>();
    content->Load(path, decodeThreads);
    return content.release();
}

int DecodeThreadsWhileSilent() {
    constexpr int kMostThreads = 4;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // An unknown core count comes back as 0, and -1 clamps to 1; 8 cores give 7, clamped to 4.
    return std::clamp(cores - 1, 1, kMostThreads);
}

AudioSampleOutputInterface* CreateAudioSampleOutput(const AudioSampleContent& content,
                                                    AudioPlayerOutputInterface& player, const char* deviceUid) {
    auto filter = std::make_unique<PitchTempoAudioFilter>();
    filter->SetPlayer(&player);
    // The output pulls from the filter, the filter from the player.
    auto output = std::make_unique<AudioSampleOutputImpl>(content, *filter, deviceUid);
    filter->SetOutput(output.release());
    return filter.release();
}

}  // namespace vell_audio
