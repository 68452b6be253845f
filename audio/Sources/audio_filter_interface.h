#pragma once

// The link between the player and the device output: to the output it is the
// player, to the player it is the output.

#include "audio_player_output_interface.h"
#include "audio_sample_output_interface.h"
#include "vell_audio_export.h"

namespace vell_audio {

class VELL_AUDIO_EXPORT AudioFilterInterface : public AudioPlayerOutputInterface, public AudioSampleOutputInterface {
public:
    ~AudioFilterInterface() override;
    virtual void SetPlayer(AudioPlayerOutputInterface* player) = 0;
    // Takes ownership of the output.
    virtual void SetOutput(AudioSampleOutputInterface* output) = 0;
};

}  // namespace vell_audio
