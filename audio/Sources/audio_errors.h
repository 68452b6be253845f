#pragma once

// Errors of the audio engine. Every failure the engine reports to its caller is
// one of these (or std::system_error from a mutex, std::runtime_error from device
// selection). Errors on the engine's own threads never cross into the player:
// they end in a diagnostic line and notify::guiDispatcher instead.

#include <stdexcept>
#include <string>

#include "vell_audio_export.h"

namespace vell_audio {

// A logged system call, a device step or a refused format failed.
class VELL_AUDIO_EXPORT VELLAudioError : public std::runtime_error {
public:
    explicit VELLAudioError(const std::string& message);
    VELLAudioError(const VELLAudioError&) = default;
    VELLAudioError& operator=(const VELLAudioError&) = default;
    ~VELLAudioError() override;
};

// The sound server did not answer within the bound a caller waits for it: it
// accepts the connection and says nothing, or it is stalled.
class VELL_AUDIO_EXPORT SoundServerNotAnswering : public VELLAudioError {
public:
    explicit SoundServerNotAnswering(const std::string& message);
    SoundServerNotAnswering(const SoundServerNotAnswering&) = default;
    SoundServerNotAnswering& operator=(const SoundServerNotAnswering&) = default;
    ~SoundServerNotAnswering() override;
};

// The audio file could not be opened.
class VELL_AUDIO_EXPORT AudioSampleContentError : public VELLAudioError {
public:
    explicit AudioSampleContentError(const std::string& message);
    AudioSampleContentError(const AudioSampleContentError&) = default;
    AudioSampleContentError& operator=(const AudioSampleContentError&) = default;
    ~AudioSampleContentError() override;
};

// The Ogg Vorbis stream could not be opened or read.
class VELL_AUDIO_EXPORT OggVorbisDecodeError : public VELLAudioError {
public:
    explicit OggVorbisDecodeError(const std::string& message);
    OggVorbisDecodeError(const OggVorbisDecodeError&) = default;
    OggVorbisDecodeError& operator=(const OggVorbisDecodeError&) = default;
    ~OggVorbisDecodeError() override;
};

// The stream opens as Ogg Vorbis but no audio decodes from it. Its text is for
// the operator, a predicate on the file ("holds no audio after its headers").
class VELL_AUDIO_EXPORT NoAudioError : public OggVorbisDecodeError {
public:
    explicit NoAudioError(const std::string& message);
    NoAudioError(const NoAudioError&) = default;
    NoAudioError& operator=(const NoAudioError&) = default;
    ~NoAudioError() override;
};

// The stream's audio holds more than a song may take once decoded
// (kLargestSongPcmBytes), whatever its last page says. Its text is for the
// operator, to follow "cannot be played: ".
class VELL_AUDIO_EXPORT SongTooLongError : public OggVorbisDecodeError {
public:
    explicit SongTooLongError(const std::string& message);
    SongTooLongError(const SongTooLongError&) = default;
    SongTooLongError& operator=(const SongTooLongError&) = default;
    ~SongTooLongError() override;
};

class VELL_AUDIO_EXPORT SampleCountError : public VELLAudioError {
public:
    explicit SampleCountError(const std::string& message);
    SampleCountError(const SampleCountError&) = default;
    SampleCountError& operator=(const SampleCountError&) = default;
    ~SampleCountError() override;
};

// Two counts taken under different tempo scales were compared or combined.
class VELL_AUDIO_EXPORT SampleCountComparisonError : public SampleCountError {
public:
    explicit SampleCountComparisonError(const std::string& message);
    SampleCountComparisonError(const SampleCountComparisonError&) = default;
    SampleCountComparisonError& operator=(const SampleCountComparisonError&) = default;
    ~SampleCountComparisonError() override;
};

// Part of the surface the player may use; the engine never throws it.
class VELL_AUDIO_EXPORT SampleCountPrecisionError : public SampleCountError {
public:
    explicit SampleCountPrecisionError(const std::string& message);
    SampleCountPrecisionError(const SampleCountPrecisionError&) = default;
    SampleCountPrecisionError& operator=(const SampleCountPrecisionError&) = default;
    ~SampleCountPrecisionError() override;
};

// The tempo-scale map was asked for an index behind its reference point.
class VELL_AUDIO_EXPORT ReferenceStateError : public std::logic_error {
public:
    explicit ReferenceStateError(const std::string& message);
    ReferenceStateError(const ReferenceStateError&) = default;
    ReferenceStateError& operator=(const ReferenceStateError&) = default;
    ~ReferenceStateError() override;
};

// Thrown inside an output only, when a read finds that it may no longer fill.
// Never leaves the library.
class VELL_AUDIO_EXPORT IncrementalCannotRun : public std::exception {
public:
    IncrementalCannotRun() = default;
    explicit IncrementalCannotRun(const std::string&) {}
    IncrementalCannotRun(const IncrementalCannotRun&) = default;
    IncrementalCannotRun& operator=(const IncrementalCannotRun&) = default;
    ~IncrementalCannotRun() override;
};

}  // namespace vell_audio

// Thrown by the player from ResetForRecovery/ResetForRecoveryAdvance when the
// recovery reaches the end of the song; the engine never throws it itself.
class VELL_AUDIO_EXPORT RecoveryReachedEndOfSong : public std::runtime_error {
public:
    explicit RecoveryReachedEndOfSong(const std::string& message);
    RecoveryReachedEndOfSong(const RecoveryReachedEndOfSong&) = default;
    RecoveryReachedEndOfSong& operator=(const RecoveryReachedEndOfSong&) = default;
    ~RecoveryReachedEndOfSong() override;
};
