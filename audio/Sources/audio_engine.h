#pragma once

// The audio engine's boundary: everything the player needs to use the `audio`
// library.
//
// - CreateAudioSampleContent decodes a song's Ogg Vorbis file into memory; the
//   caller owns the returned content. Given more than one thread it decodes
//   parts of the song at once (the same frames to the byte): only for a load
//   that does not compete with playback (DecodeThreadsWhileSilent says how many).
// - CreateAudioSampleOutput makes an output chain for a content's format: the
//   pitch-and-tempo filter in front of a PulseAudio output. The chain pulls audio
//   from the player (which implements AudioPlayerOutputInterface and must outlive
//   the chain) on its own threads, 100 ms segment by segment, and the player
//   drives it through the returned AudioSampleOutputInterface, which the caller
//   owns and deletes (deleting stops playback and ends the engine's threads
//   before it returns).
//
// Threads: the factories run on the caller's thread. See the two faces for who
// calls what; the lock order (flags before the player's seek lock) is in
// audio_sample_output_interface.h.
//
// Throws: AudioSampleContentError or OggVorbisDecodeError from
// CreateAudioSampleContent; VELLAudioError from CreateAudioSampleOutput when the
// sound server cannot be reached or the content's format cannot be played
// (it must be 16-bit, 1 to 32 channels, 8 to 384 kHz).

#include <string>

#include "audio_errors.h"
#include "audio_player_output_interface.h"
#include "audio_sample_content.h"
#include "audio_sample_output_interface.h"
#include "sample_count_base.h"
#include "volume_type.h"
#include "vell_audio_export.h"

namespace vell_audio {

VELL_AUDIO_EXPORT AudioSampleContent* CreateAudioSampleContent(const std::string& path, int decodeThreads = 1);

// How many threads a song's decode may use while nothing plays: the machine's
// cores less one (kept for the sound server and the window), at most four; 1 on
// a machine of two cores or fewer.
VELL_AUDIO_EXPORT int DecodeThreadsWhileSilent();

// The device uid is accepted and not applied: the chain plays on the default
// device until the player calls SetOutputDeviceByUid.
VELL_AUDIO_EXPORT AudioSampleOutputInterface* CreateAudioSampleOutput(const AudioSampleContent& content,
                                                                      AudioPlayerOutputInterface& player,
                                                                      const char* deviceUid);

}  // namespace vell_audio
