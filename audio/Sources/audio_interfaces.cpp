/*
 * Supplies default behaviour for the optional operations of the player and output interfaces: most
 * do nothing or answer false. The volume calls without a type forward to the typed ones with
 * VolumeTypeComponent1, so both forms agree.
 */
#include <stdexcept>

#include "audio_player_output_interface.h"
#include "audio_sample_output_interface.h"

namespace vell_audio {

PlayerOutputInterface::~PlayerOutputInterface() = default;
AudioPlayerOutputInterface::~AudioPlayerOutputInterface() = default;

void AudioPlayerOutputInterface::ResetFilter() {}

AudioSampleOutputInterface::~AudioSampleOutputInterface() = default;

bool AudioSampleOutputInterface::SetVolume(double, VolumeType) { return false; }

bool AudioSampleOutputInterface::SetVolume(double volume) { return SetVolume(volume, VolumeTypeComponent1); }

// Full volume, matching a SetVolume that changes nothing.
double AudioSampleOutputInterface::GetVolume(VolumeType) { return 1.0; }

double AudioSampleOutputInterface::GetVolume() { return GetVolume(VolumeTypeComponent1); }

// Throws instead of ignoring the request, so a caller cannot take the device as changed.
void AudioSampleOutputInterface::SetOutputDeviceByUid(const char*) { throw std::runtime_error("Not Implemented."); }

void AudioSampleOutputInterface::CueStart() {}

void AudioSampleOutputInterface::DropCue() {}

bool AudioSampleOutputInterface::NeedsNewConnection() { return false; }

bool AudioSampleOutputInterface::StartIsUnheard() { return false; }

}  // namespace vell_audio
