/*
 * Defines the constructors and destructors of the engine's exception types. Each stored message
 * goes up unchanged to the standard base class, so what() returns it. Handlers must name the
 * derived types before their bases, or the base handler takes them first.
 */
#include "audio_errors.h"

namespace vell_audio {

VELLAudioError::VELLAudioError(const std::string& message) : std::runtime_error(message) {}
// Defining the virtual destructor here, not in the header, anchors the class's vtable and type
// information in the library on common Unix ABIs.
VELLAudioError::~VELLAudioError() = default;

SoundServerNotAnswering::SoundServerNotAnswering(const std::string& message) : VELLAudioError(message) {}
SoundServerNotAnswering::~SoundServerNotAnswering() = default;

AudioSampleContentError::AudioSampleContentError(const std::string& message) : VELLAudioError(message) {}
AudioSampleContentError::~AudioSampleContentError() = default;

OggVorbisDecodeError::OggVorbisDecodeError(const std::string& message) : VELLAudioError(message) {}
OggVorbisDecodeError::~OggVorbisDecodeError() = default;

// A handler for OggVorbisDecodeError also catches this type and SongTooLongError.
NoAudioError::NoAudioError(const std::string& message) : OggVorbisDecodeError(message) {}
NoAudioError::~NoAudioError() = default;
SongTooLongError::SongTooLongError(const std::string& message) : OggVorbisDecodeError(message) {}
SongTooLongError::~SongTooLongError() = default;

SampleCountError::SampleCountError(const std::string& message) : VELLAudioError(message) {}
SampleCountError::~SampleCountError() = default;

SampleCountComparisonError::SampleCountComparisonError(const std::string& message) : SampleCountError(message) {}
SampleCountComparisonError::~SampleCountComparisonError() = default;

SampleCountPrecisionError::SampleCountPrecisionError(const std::string& message) : SampleCountError(message) {}
SampleCountPrecisionError::~SampleCountPrecisionError() = default;

// Derives from std::logic_error, so a handler for VELLAudioError does not catch it.
ReferenceStateError::ReferenceStateError(const std::string& message) : std::logic_error(message) {}
ReferenceStateError::~ReferenceStateError() = default;

IncrementalCannotRun::~IncrementalCannotRun() = default;

}  // namespace vell_audio

// Lies outside the namespace and outside the VELLAudioError family; catch it by its own name or as
// std::runtime_error.
RecoveryReachedEndOfSong::RecoveryReachedEndOfSong(const std::string& message) : std::runtime_error(message) {}
RecoveryReachedEndOfSong::~RecoveryReachedEndOfSong() = default;
