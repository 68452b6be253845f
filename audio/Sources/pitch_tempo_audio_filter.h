#pragma once

// The pitch-and-tempo filter between the player and the device output. While
// frames pass through it time-stretches and pitch-shifts them whenever the
// player's tempo scale is not exactly 1.0 or its transposition not 0
// half-steps, crossfades at every seek, jump and change of tempo or
// transposition (one of six fade modes per read), and records which tempo scale
// was in force where, so the output's play position (output frames) can be
// turned back into song frames.
//
// Ownership: owns the output given to SetOutput (deleted first when the filter
// is deleted); never owns the player.
// Threads: ReadSamples, GetNextReadSampleCount and the recoveries run on the
// output's fill thread (or a player thread inside FillOutputBuffers) with the
// player's seek lock held; the filter adds no lock of its own for them and
// allocates nothing in a steady stream (buffers are sized when the output is
// set). GetElapsedSampleCount may come from any player thread (the tempo map
// locks itself). CueStart and DropCue take the seek lock themselves and run on
// a player thread while the output is stopped; a cue is made with the same
// reads a start would make there, and taken or dropped by the start's first
// read. Errors of a read (for example SampleCountComparisonError) propagate to
// the output, which recovers.

#include <memory>

#include "audio_filter_interface.h"
#include "crossfade.h"
#include "dsp_buffer.h"
#include "dsp_handler.h"
#include "tempo_scale_changes.h"
#include "vell_audio_export.h"

namespace vell_audio {

class VELL_AUDIO_EXPORT PitchTempoAudioFilter : public AudioFilterInterface {
public:
    // A test may hand in another time-stretch kit; the product uses Rubber Band.
    explicit PitchTempoAudioFilter(TimeStretchKitFactory kitFactory = {});
    ~PitchTempoAudioFilter() override;
    PitchTempoAudioFilter(const PitchTempoAudioFilter&) = delete;
    PitchTempoAudioFilter& operator=(const PitchTempoAudioFilter&) = delete;

    // Standard fade lengths in output frames.
    static constexpr long long kFadeFrames = 441;
    static constexpr long long kDspChangeFadeFrames = 882;

    void SetPlayer(AudioPlayerOutputInterface* player) override;
    void SetOutput(AudioSampleOutputInterface* output) override;
    AudioSampleOutputInterface* GetOutput() const { return output_.get(); }

    // Virtual base.
    bool HasPendingCaesura() override;
    bool CurrentSongIsAttacca() override;
    void GUINotifyCaesura() override;
    void ResetPlayer() override;
    bool GetJump() override;
    void ClearJump() override;
    bool GetJumpForVampRepeatOrCut() override;
    bool GetFermataCanceledCaesura() override;
    void Play() override;

    // Player face.
    void AddToSampleIndex(long long n) override;
    SampleCountBase GetNextReadSampleCount(SampleCountBase wanted) override;
    bool GetUserRequestedSeek() override;
    bool GetSeekRequestedWhileNotPlay() override;
    long long GetNextCaesuraSampleIndex(long long index) override;
    bool GetJumpIsNext() override;
    bool GetCutToEndOfSongIsNext() override;
    void ProcessLoopEventsAtCurrentTickIndex() override;
    long long GetSampleIndex() override;
    void PauseAndClearApproachingStop() override;
    void NotifyApproachingStop() override;
    unsigned int GetLastJumpSampleIndex() override;
    long long GetJumpTargetSampleIndex() override;
    void LoadNextSongAttacca() override;
    bool GetAttaccaHasOccurred() override;
    bool OnCaesuraStop() override;
    void NotifyOutputHasStopped() override;
    std::recursive_mutex& GetSeekLock() override;
    long long ReadSamplesAt(long long index, long long* count, void* destination) override;
    long long ReadSamples(SampleCountBase* count, void* destination) override;
    void GetDspFactorsAtCurrentTickIndex(long double* tempo, int* halfSteps) override;
    void GetDspFactorsAtCurrentSampleIndex(long double* tempo, int* halfSteps) override;
    void GetDspFactorsAt(long long index, long double* tempo, int* halfSteps) override;
    void ResetFilter() override;
    void AdjustNextJumpSampleIndex(long long n) override;
    void SkipAheadSamplesOnNextJump(unsigned int n) override;
    void ResetForRecovery(long long sampleIndex, long long framesInSegment) override;
    void ResetForRecoveryAdvance(long long sampleIndex, long long framesInSegment) override;

    // Output face.
    void FillOutputBuffers() override;
    long long GetElapsedSampleCount() const override;
    unsigned int GetSampleRateHz() const override;
    bool GetOutputShouldRun() const override;
    void Pause() override;
    void ResetOutput() override;
    void Start() override;
    bool Stop(bool wait) override;
    kit::Flag& SetAndRetrieveSeekFlag() override;
    void PrepareForExit() override;
    bool SetVolume(double volume, VolumeType type) override;
    using AudioSampleOutputInterface::SetVolume;
    double GetVolume(VolumeType type) override;
    using AudioSampleOutputInterface::GetVolume;
    void SetOutputDeviceByUid(const char* uid) override;
    bool GetOutputIsRunning() const override;
    bool IsCompatibleWithContent(const AudioSampleContent& content, std::string& message) const override;
    unsigned char GetChannelCount() const override;
    unsigned char GetBitsPerChannel() const override;
    unsigned char GetBytesPerSample() const override;
    // Runs the time-stretcher's start (its whole look-ahead) for one segment at
    // the player's read position and keeps the result for the first read of the
    // next start, which takes it if it starts there with the same factors.
    void CueStart() override;
    void DropCue() override;
    bool NeedsNewConnection() override;
    bool StartIsUnheard() override;
    bool HasCue() const { return cue_.ready; }
    long long GetCuesTaken() const { return cuesTaken_; }

    // Read-only views for diagnostics and tests.
    const FadeState& GetFadeState() const { return fadeState_; }
    const BufferHandler& GetBufferHandler() const { return bufferHandler_; }
    const DspHandler& GetDspHandler() const { return dspHandler_; }
    const TempoScaleChanges& GetTempoMap() const { return tempoMap_; }
    long long GetConsumedSongFrames() const { return consumed_; }

private:
    void DetermineFadeState(long double tempo, int halfSteps);
    long long ReadSamplesWithDefaultDsp(bool fade, SampleCountBase* count, void* destination);
    long long ProcessSamplesFromNotPreBuffered(SampleCountBase* count, long long startIndex, long double tempo,
                                               int halfSteps, bool forFadeIn);
    long long ProcessSamplesFromPreBuffered(SampleCountBase* count, long double tempo, int halfSteps);
    void PreBufferSamplesToDspInputBuffer(long long frames, long long at, long double tempo, int halfSteps);
    void LimitSampleCountToPreBuffered(SampleCountBase* count, long double tempo);
    long long FillBufferWithReadSamplesAt(long long index, long long frames, DspBufferInterface& buffer);
    void OutputToBuffer(bool fade, const SampleCountBase& count, const SampleCountBase& startFrame,
                        const SampleCountBase& fadeCount, void* destination);
    long long WriteZerosToBuffer(long long frames, void* destination);
    void ResetDsp();

    // Fade preparations and look-ahead fades.
    void PrepareForFadeInLookAheadCrossfade(const SampleCountBase& count);
    void PrepareForFadeInDsp(const SampleCountBase& count);
    void PrepareForLookAheadCrossfade(const SampleCountBase& count);
    bool PrepareForPostJumpCrossfade(const SampleCountBase& count);
    bool PrepareForDspCrossfade();
    SampleCountBase LoadPostJumpFadeOutSamples(SampleCountBase count);
    SampleCountBase LoadFadeOutSamplesFromBuffered(SampleCountBase count);
    SampleCountBase LoadFadeOutSamplesFromUnbuffered(long long index, SampleCountBase count);
    SampleCountBase LoadDspCrossfadeFadeOutSamples();
    long long DoLookAheadFadeWithDefaultDsp(void* destination);
    void DoLookAheadFadeWithDsp(void* destination, const SampleCountBase& count);
    void ProcessFadeInSamplesToFadeInBuffer(const SampleCountBase& fadeOutCount);
    bool CoversStandardFade(const SampleCountBase& count) const;
    void PadFrames(DspBufferInterface& buffer, long long frames);
    unsigned char* At(void* destination, long long frames) const;

    // The first read of a start, done ahead while stopped: the stretcher holds
    // its state after it and dspOutput_ its frames.
    struct Cue {
        bool ready = false;
        long long at = 0;             // the player's read position it starts at
        long double tempo = 1.0;
        int halfSteps = 0;
        SampleCountBase asked{0, 1.0};   // the read it stands for
        SampleCountBase produced{0, 1.0};
        long long consumed = 0;       // song frames the read moves the player on
    };
    bool TakeCue(const SampleCountBase& count, long double t, int p);

    AudioPlayerOutputInterface* player_ = nullptr;
    Cue cue_;
    long long cuesTaken_ = 0;
    std::unique_ptr<AudioSampleOutputInterface> output_;
    DspHandler dspHandler_;
    BufferHandler bufferHandler_;
    TempoScaleChanges tempoMap_;
    long long consumed_ = 0;
    long long readStart_ = 0;
    DspBuffer dspInput_{"DspInputBuffer"};
    DspBuffer dspOutput_{"DspOutputBuffer"};
    FadeState fadeState_;
    CrossfadeHandler crossfade_{fadeState_};
    unsigned char bytesPerFrame_ = 4;
    bool readCountBoundLogged_ = false;
};

}  // namespace vell_audio
