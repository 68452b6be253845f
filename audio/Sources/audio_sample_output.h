#pragma once

// The device-independent half of an output: turns "fill this device segment"
// into reads from its player (in a chain, the pitch-and-tempo filter), pads with
// silence at caesuras and at the end of a song, loads the next song for an
// attacca, retries failed reads (up to six recoveries per read step), keeps the
// output's state flags, and orders start, stop, pause and seek between threads
// with three named flags. A derived device class supplies seven device
// operations and calls FillOutputBuffer from its fill thread.
//
// Lock order (outermost first): the starting, stopping and seek flags; the
// player's seek lock (held for the whole fill of one segment); the state mutex
// (held only for single reads and writes); the device class's own locks. A fill
// never waits on a flag while it holds the seek lock: it releases the seek lock
// before the Stop(false) that ends a song or halts at a caesura.
//
// Failures while filling never leave FillOutputBuffer: they are retried, then
// reported with a console line and notify::guiDispatcher
// ("Unrecoverable error in audio.").

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "audio_player_output_interface.h"
#include "audio_sample_output_interface.h"
#include "vell_audio_buffer.h"
#include "vell_audio_export.h"

namespace kit {
class Flag;
}

namespace vell_audio {

// What the operator is told of a device that failed for good, and of a sound
// server that stopped answering long enough that playback was given up.
inline constexpr const char* kUnrecoverableText = "Unrecoverable error in audio.";
inline constexpr const char* kNoOutputText =
    "There is no sound output: the output that played went away and no other output is there. Play plays once an "
    "output is there.";
inline constexpr const char* kServerStoppedAnsweringText =
    "The sound server (PulseAudio or PipeWire) stopped answering, so playback stopped. Once it answers again, "
    "Play goes on from where the sound stopped.";

class VELL_AUDIO_EXPORT AudioSampleOutput : public AudioSampleOutputInterface {
public:
    ~AudioSampleOutput() override;

    void FillOutputBuffers() override;
    long long GetElapsedSampleCount() const override;
    bool GetOutputShouldRun() const override;
    void Pause() override;
    void ResetOutput() override;
    void Start() override;
    bool Stop(bool wait) override;
    kit::Flag& SetAndRetrieveSeekFlag() override;
    void PrepareForExit() override;
    bool GetOutputIsRunning() const override;
    bool IsCompatibleWithContent(const AudioSampleContent& content, std::string& message) const override;

    // The seven device operations.
    virtual long long GetElapsedSampleCountImpl() const = 0;
    virtual void DoOutputEnqueueBuffer(VellAudioBuffer& buffer) = 0;
    virtual void DoOutputFillBuffers() = 0;
    virtual void DoOutputPause() = 0;
    virtual void DoOutputReset() = 0;
    virtual void DoOutputStart() = 0;
    virtual void StopAudioOutputQueue(bool wait) = 0;

    bool GetIsBuffered() const;
    bool IsResetting() const;
    bool GetIsStopping() const;
    bool GetNotifyOnStop() const;
    bool GetStopIsAsynchronous() const;
    bool GetFillAllowed() const;

protected:
    explicit AudioSampleOutput(AudioPlayerOutputInterface& player);

    // Fills one segment from the player; never throws.
    void FillOutputBuffer(VellAudioBuffer& buffer);
    void OnActualPlaybackStart();
    void OnActualPlaybackStop();
    void OnCaesura(VellAudioBuffer& buffer, unsigned int frames);
    void ClearFlagsForErrorHandling();
    // A device thread failed: the device class has stopped and silenced the
    // device; the state returns to stopped and the player and the user are told.
    // Stops as a failed device does and tells the operator `text`.
    void OnDeviceFailed(const char* text = kUnrecoverableText);

    void SetIsBuffered(bool b);
    void SetIsResetting(bool b);
    void SetIsStopping(bool b);
    void SetNotifyOnStop(bool b);
    void SetOutputIsRunning(bool b);
    void SetOutputShouldRun(bool b);
    void SetStopIsAsynchronous(bool b);

    AudioPlayerOutputInterface& player_;

private:
    // `drain`: the stopping flag is raised for a stop that lets what was
    // queued play out (Stop(false)), which a seek need not wait for.
    void Handshake(kit::Flag& first, kit::Flag& second, kit::Flag& raise, bool drain = false);
    // A stop that waits, or a pause, does not wait for a drain under way: it ends it now.
    void CutDrainUnderWay_();
    void FillOutputBufferRecoverOnError_(VellAudioBuffer& buffer);
    bool IncrementalReadSamplesRecoverOnError_(VellAudioBuffer& buffer, unsigned int framesWanted,
                                               unsigned int& framesRead, unsigned int& bytesRead);
    bool IncrementalReadSamples_(VellAudioBuffer& buffer, unsigned int framesWanted, unsigned int& framesRead,
                                 unsigned int& bytesRead);
    bool GetFillOutputBufferCannotRun_() const;
    void WriteSilence(VellAudioBuffer& buffer, unsigned int fromFrame, unsigned int frames);

    mutable std::recursive_mutex stateMutex_;
    bool running_ = false;
    bool buffered_ = false;
    bool resetting_ = false;
    bool shouldRun_ = false;
    bool stopping_ = false;
    bool notifyOnStop_ = true;
    bool stopIsAsynchronous_ = false;
    bool fillAllowed_ = false;
    bool drainOnStart_ = false;  // a fill before the start met a caesura or the end
    std::mutex handshakeMutex_;
    bool drainUnderWay_ = false;  // under handshakeMutex_: the stopping flag stands for a drain
    std::unique_ptr<kit::Flag> startingFlag_;
    std::unique_ptr<kit::Flag> stoppingFlag_;
    std::unique_ptr<kit::Flag> seekFlag_;
    int recoveryAttempts_ = 0;
    bool recoveryToggle_ = false;
};

}  // namespace vell_audio
