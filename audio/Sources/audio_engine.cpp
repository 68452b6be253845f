#include "audio_engine.h"

#include <memory>

#include "linux/audio_sample_output_impl.h"
#include "pitch_tempo_audio_filter.h"

namespace vell_audio {

AudioSampleContent* CreateAudioSampleContent(const std::string& path) {
    auto content = std::make_unique<AudioSampleContent>();
    content->Load(path);
    return content.release();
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
