#include "audio_engine.h"

#include <memory>

namespace vell_audio {

AudioSampleContent* CreateAudioSampleContent(const std::string& path) {
    auto content = std::make_unique<AudioSampleContent>();
    content->Load(path);
    return content.release();
}

AudioSampleOutputInterface* CreateAudioSampleOutput(const AudioSampleContent&, AudioPlayerOutputInterface&,
                                                    const char*) {
    // The output chain joins in the next step of this library's construction.
    throw VELLAudioError("The sound output is not built yet.");
}

}  // namespace vell_audio
