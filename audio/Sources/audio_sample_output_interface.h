#pragma once

// The output face: what the player drives. CreateAudioSampleOutput returns the
// pitch-and-tempo filter through this face; the caller owns and deletes it.
//
// Order of calls: FillOutputBuffers, then Start; every start after a stop is
// preceded by FillOutputBuffers (which is also what allows the engine's fill
// thread to fill). Before moving its read position the player raises the seek
// flag with SetAndRetrieveSeekFlag and clears it when done. Tear-down:
// PrepareForExit, then delete.
//
// Threads: any player thread may call these. Start, Pause, Stop and
// SetAndRetrieveSeekFlag order themselves through three named flags (starting,
// stopping, seek). Lock order, to be kept by every caller: the flags first, then
// the player's seek lock; never wait on a flag (never call Start, Pause, Stop or
// SetAndRetrieveSeekFlag) while holding the seek lock. Stop(true), ResetOutput
// and FillOutputBuffers call back into the player on the calling thread.
// A drain (Stop(false): what was queued plays out, then the output stops) waits
// for the server to play it; nothing else waits for it: a seek goes on beside
// it, and Stop(true) or Pause end it at once, calling back as its end would.
//
// Throws: device failures as VELLAudioError, device selection failures as
// std::runtime_error, std::system_error when a mutex cannot be locked.

#include <string>

#include "volume_type.h"
#include "vell_audio_export.h"

namespace kit {
class Flag;
}

namespace vell_audio {

class AudioSampleContent;

class VELL_AUDIO_EXPORT AudioSampleOutputInterface {
public:
    virtual ~AudioSampleOutputInterface();

    // Pre-fills every device segment from the player and allows filling.
    virtual void FillOutputBuffers() = 0;
    // Frames played since the last reset, never below 0.
    virtual long long GetElapsedSampleCount() const = 0;
    virtual unsigned int GetSampleRateHz() const = 0;
    // Playback was requested and not stopped.
    virtual bool GetOutputShouldRun() const = 0;
    // Stops the device without rewinding; the elapsed count then stands where
    // the sound really ends.
    virtual void Pause() = 0;
    // Stops, rewinds and clears the device.
    virtual void ResetOutput() = 0;
    // Starts or resumes playback.
    virtual void Start() = 0;
    // With wait: stops at once and blocks until stopped; without: drains.
    // Returns true when the output is not running afterwards.
    virtual bool Stop(bool wait) = 0;
    // Raises the seek flag and returns it; the caller clears it when its seek is done.
    virtual kit::Flag& SetAndRetrieveSeekFlag() = 0;
    // Forbids any further filling.
    virtual void PrepareForExit() = 0;
    virtual bool SetVolume(double volume, VolumeType type);
    virtual bool SetVolume(double volume);
    virtual double GetVolume(VolumeType type);
    virtual double GetVolume();
    // Moves playback to another device (a sink name); empty or unknown means the default.
    virtual void SetOutputDeviceByUid(const char* uid);
    // The device is really playing.
    virtual bool GetOutputIsRunning() const = 0;
    // Can this output play the content; if not, the message says why.
    virtual bool IsCompatibleWithContent(const AudioSampleContent& content, std::string& message) const = 0;
    virtual unsigned char GetChannelCount() const = 0;
    virtual unsigned char GetBitsPerChannel() const = 0;
    // Bytes of one frame.
    virtual unsigned char GetBytesPerSample() const = 0;
    // While stopped, does ahead of time the work the next start's first read
    // would do at the player's read position (the time-stretcher's look-ahead),
    // so that start sounds at once. Called with the player's seek lock held and
    // the output not running; a start elsewhere or with other factors drops it.
    virtual void CueStart();
    // Forgets the cue: what the player reads there changed (another song, an
    // edit). Called with the player's seek lock held; does nothing while playing.
    virtual void DropCue();
    // The device's connection was lost (the sound server went away or stopped
    // serving it): a new output must be made before the next start, on a thread
    // that may wait for the server.
    virtual bool NeedsNewConnection();
    // A start was asked and nothing of it has gone to the device yet (a slow
    // server still makes the stream, or the first segments are still read):
    // a seek now can start afresh at the new place instead of after what was read.
    virtual bool StartIsUnheard();
};

}  // namespace vell_audio
