#pragma once
// PlayerCore: the player itself. AudioInterface forwards every call here.
//
// Threads and locks, in the only order they are ever taken:
//   1. commandMutex_ (recursive): every Interface call and the event thread's
//      transport work. Never taken by the engine's threads.
//   2. the engine's seek flag (SetAndRetrieveSeekFlag), then seekLock_ tried
//      without blocking; when it is busy the flag is dropped and both are taken
//      again, so a fill that holds the seek lock and waits on the flag can never
//      deadlock with a seek.
//   3. seekLock_ (recursive): the read cursor and the current content. The
//      engine's fill thread holds it for each segment.
// The engine's stop reports (PauseAndClearApproachingStop, HasPendingCaesura,
// OnCaesuraStop, NotifyOutputHasStopped, Play) never take a lock: they read
// atomics and hand work to the event thread through the event ring.
//
// Control calls that a show runs on (volume, fades, the playing state, the
// current song and the playhead) never take commandMutex_ nor the seek lock, so
// they never wait on a load, a start or a fill in progress: they use atomics,
// fadeMutex_ (fade state, held only to copy it), statusMutex_ (the current
// song's number) and chainMutex_ (keeps the output alive while it is asked for
// its played clock; taken inside commandMutex_ when the output changes).
//
// While stopped, the event thread cues the next start (CueOutput_) under
// cueMutex_, which keeps the output alive, then seekLock_: never commandMutex_,
// so a cue (the time-stretcher's whole look-ahead) never holds up a command.
// The output is swapped under commandMutex_, then cueMutex_, then chainMutex_.
//
// A song's audio is swapped in under seekLock_ alone (SwapSong_): only pointers
// move there. The audio a song change lets go, and a prepared song dropped,
// are freed on a thread of their own (ReleaseBeside_), never on the caller's
// nor under a lock; the thread that prepares the next song is told that its
// work is moot and left to end. preparedMutex_ is taken last (inside seekLock_
// by the fill thread's run-on) and only to move the prepared song.
//
// The edit log's editor is the program's, used on its thread: the player
// never touches it on a thread of its own. What the player plays, reports and
// prepares from is its own copy of the log (log_), taken from the editor on
// the caller's thread whenever the program hands over an edit
// (LoadNewChangeLog, SetAttacca, SetChangelogFilename), and read under
// commandMutex_.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine.h"
#include "cl/change_log.h"
#include "cl/editor.h"
#include "cl/log_folder.h"
#include "event_ring.h"
#include "kit/numeric_string_compare.h"
#include "output_levels.h"
#include "output_maker.h"
#include "read_cursor.h"
#include "song_plan.h"
#include "tl/timeline.h"
#include "tl/timeline_sequence.h"
#include "vell/show_data.h"
#include "vell_player/interface.h"
#include "vell_player/player_options.h"
#include "vell_player/player_osc_callback.h"

namespace vell::player {

class PlayerFace;
class MidiControl;

// The longest a command waits for the output maker: the window's thread must
// stay free, and a server that answers at all answers a connection in a few ms.
inline constexpr std::chrono::milliseconds kOutputWait{50};

// What the operator reads when the sound server took a connection and said nothing.
inline constexpr const char* kServerNotAnswering = "The sound server (PulseAudio or PipeWire) does not answer.";
// What the operator reads when the sound server refused the connection (or is not there).
inline constexpr const char* kCouldNotConnect = "Could not connect to the sound server (PulseAudio or PipeWire).";
// How long the start waits for a refusal of the connection, so that its own
// report tells it: a server that is not there refuses at once.
inline constexpr std::chrono::milliseconds kStartRefusalWait{250};

// A song's audio that cannot be played; the song is current all the same.
class UnplayableSongError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PlayerCore : public Interface {
public:
    PlayerCore(const std::string& showFolder, const std::string& dataFolder,
               std::shared_ptr<vell::PlayerOscCallback> oscSender, PlayerOptions options);
    ~PlayerCore() override;

    void ThrowIfThreadExceptions();

    void Shutdown() override;
    bool IsStopped() override;
    void Play() override;
    void Stop() override;
    void StopAndReturnToStart() override;
    void PlayFromPlayhead() override;
    void Continue() override;
    void FlowControlExit() override;
    void Pause(bool fadeCompleted) override;
    bool GetIsPlaying() override;
    bool GetIsPaused() override;
    bool GetIsFaded() override;
    void Fade(std::function<void()> onComplete, float seconds) override;
    void FadeTo(std::function<void()> onComplete, float seconds, float level) override;
    void CancelFade() override;
    void NextSong() override;
    void PrevSong() override;
    bool SeekToBar(std::string bar) override;
    void SeekRight() override;
    void SeekLeft() override;
    void SeekToNextMeasure() override;
    void SeekToPreviousMeasure() override;
    unsigned int GetTickIndex() override;
    void Seek(unsigned int tick) override;
    void LoadSong(std::string songNumber) override;
    void LoadSongAtTime(std::string songNumber, unsigned int tick) override;
    std::string GetCurrentSongNumber() override;
    std::string GetCurrentSongTitle() override;
    std::string GetSongProblem() override;
    std::map<std::string, std::string> GetSongProblems() override;
    std::string GetOutputProblem() override;
    std::vector<CL::SkippedLog> GetSkippedLogs() override;
    bool SongExists(const std::string& songNumber) override;
    std::string GetActualSongNumber(const std::string& songNumber) override;
    unsigned char GetAttacca(std::string songNumber) override;
    void SetAttacca(std::string songNumber, unsigned char state) override;
    std::map<std::string, std::string, kit::NumericStringCompare> GetSongNamesBySongNumber() override;
    unsigned int GetSongStartTickIndex(const std::string& songNumber) override;
    unsigned int GetSongLength(const std::string& songNumber) override;
    unsigned int GetSongAudioStartTick(const std::string& songNumber) override;
    unsigned int GetSongAudioEndTick(const std::string& songNumber) override;
    unsigned int GetCurrentStartTickIndex() override;
    unsigned int GetMinStartTickIndex() override;
    TL::TimelineSequence<TL::BarsBeats> GetBarsBeats(const std::string& songNumber) override;
    TL::TimelineSequence<TL::BarsBeats> GetBarsBeats(const std::string& songNumber, bool bars) override;
    TL::BarsBeats GetBarBeatByTick(unsigned int tick) override;
    TL::BarsBeats GetBarBeatByTick(unsigned int tick, bool bars, bool floor) override;
    TL::BarsBeats GetBarBeatLeftByTick(unsigned int tick) override;
    std::string GetBarString(unsigned int tick) override;
    std::string GetBarString(const std::string& songNumber, unsigned int tick) override;
    unsigned int GetAvailableShiftAfterBarBeat(unsigned int tick, bool bars) override;
    std::vector<int> GetClickValues(unsigned int startTick, unsigned int endTick) override;
    TL::Timeline GetTimeline() override;
    const CL::SongLog* GetSongLog() override;
    std::pair<std::string, unsigned int> LookupPage(unsigned int page) override;
    std::vector<cmn::VellEvent*> GetMarkers(const std::string& songNumber) override;
    std::vector<std::unique_ptr<cmn::VellEvent>> GetChangeLogPanelEvents() override;
    std::map<std::string, std::vector<std::unique_ptr<cmn::VellEvent>>> GetChangeLogPanelEventsForAllSongs() override;
    std::map<std::string, std::vector<std::unique_ptr<cmn::VellEvent>>> GetMarkersForAllSongs() override;
    CL::Editor* GetChangeLogEditor() override;
    std::string SaveChangelog(int major, int minor) override;
    void LoadNewChangeLog() override;
    std::string GetChangelogFilename() override;
    void SetChangelogFilename(const std::string& fileName) override;
    std::string GetLogVersion() override;
    std::string GetShowDirectory() override;
    std::string GetModifiedClickEditLog() override;
    std::string GetTempoScaleWarnings() override;
    int GetInvertedLoopEventCount() override;
    std::string GetInvertedLoopEventDescription() override;
    const std::vector<CL::NetworkPath>& GetNetworks() override;
    CL::NetworkPath GetNetwork(const std::string& networkId) override;
    void SetOutputDeviceUid(const char* uid) override;
    std::string GetOutputDeviceUid() override;
    void SetVolume(double linear, vell_audio::VolumeType type) override;
    void SetVolume(double linear) override;
    double GetVolume() override;
    const std::map<std::string, CL::OutputPath>& GetOutputPathMap() override;
    void onAddOutputhPath(const CL::OutputPath& path) override;
    void onRemoveOutputhPath(const CL::OutputPath& path) override;
    void SetOscControlDefaultPort(unsigned short port) override;
    void DoOscProcessing(bool on) override;
    std::vector<MidiEndPoint> GetMidiSources() override;
    bool HasMidiSource() override;
    unsigned char GetConnectedSourceIndex() override;
    void SetMidiSource(int index) override;
    std::map<unsigned char, std::string> GetCommandNames() override;
    std::map<unsigned char, midi_commands::LearnedCommand> GetLearnedCommands() override;
    bool IsMidiCommandLearning(unsigned char commandId) override;
    std::vector<int> GetAllowedCommandStatuses() override;
    void LearnMidiCommand(unsigned char commandId) override;
    void SetMidiCommand(unsigned char commandId, unsigned char status, unsigned char channel, unsigned char note) override;
    using Interface::SetVolume;

private:
    // Hands the paths to the edit log; throws (changing nothing) when it refuses them.
    void SetOutputPathsInLog_(const std::map<std::string, CL::OutputPath>& paths);
    friend class PlayerFace;
    friend class MidiControl;
    enum class State { Stopped, Playing, Paused, Held };

    struct Prepared {
        int songIndex = -1;
        std::unique_ptr<vell_audio::AudioSampleContent> content;
        std::shared_ptr<const SongPlan> plan;
        bool runsOn = false;  // the song runs on into the one after it (attacca)
        std::string problem;  // set instead of content when the song cannot be played
    };

    // What the event thread reports from; replaced whole on a song load.
    struct ReportData {
        std::shared_ptr<const SongPlan> plan;
        std::vector<std::pair<unsigned, std::string>> markers;  // tick, text
        std::vector<std::pair<unsigned, int>> pages;            // tick, page
    };

    // Load and songs.
    void OpenLog_(const std::string& path);
    void OpenLog_(const std::string& path, CL::ChangeLog log);
    // Copies the editor's log for the player's own use; the caller's thread is the editor's.
    void TakeUpLog_();
    // The song's edits as the player plays them; null for a song without any.
    const CL::SongLog* SongLogOf_(int songIndex) const;
    int SongIndex_(const std::string& number) const;
    const vell::ShowSong& SongByNumber_(const std::string& number) const;
    int NextPlayableIndex_(int from, int step) const;
    unsigned char AttaccaOf_(int songIndex) const;
    void CheckSongFiles_();
    unsigned RateOf_(int songIndex) const;
    std::string SongFileText_(int songIndex) const;
    // Damage or a refusal found in a song's audio while it streams reaches the
    // event thread (OnSongDamaged_), which looks at the current song; `content`
    // must be current or about to be.
    void WatchForDamage_(const vell_audio::AudioSampleContent& content);
    void OnSongDamaged_();
    // What the operator is told of a song whose audio is damaged (empty when it is not).
    std::string DamageMessage_(int songIndex, const vell_audio::AudioSampleContent& content) const;
    static std::string DamageReason_(const vell_audio::AudioSampleContent& content);
    // Whether the song ends where its damage begins, so that its end is the damage's stop.
    static bool DamageEndsSong_(const vell_audio::AudioSampleContent& content);
    // `threads` above 1 only where nothing plays (see vell_audio::DecodeThreadsWhileSilent).
    // From `streamFrom` on (a frame) where the stream allows it, the rest on the
    // content's own thread (AudioSampleContent::LoadStreaming); -1: decoded whole.
    std::unique_ptr<vell_audio::AudioSampleContent> Decode_(int songIndex, int threads, long long streamFrom = -1) const;
    std::shared_ptr<const SongPlan> BuildPlan_(int songIndex, unsigned contentRate, long long contentFrames,
                                              PlanFindings* findings) const;
    // `beside`: a song whose audio must be decoded is decoded on a thread of its
    // own and taken up on the event thread (TakeLoadedSong_); it is current at
    // once, without its audio, meanwhile.
    void LoadSongAt_(int songIndex, std::optional<unsigned> tick, bool beside = false);
    // Makes the decoded song current at the tick (its start without one); `plan`
    // when one was built for it already (a prepared song).
    void InstallSong_(int songIndex, std::unique_ptr<vell_audio::AudioSampleContent> content,
                      std::optional<unsigned> tick, bool anew, std::shared_ptr<const SongPlan> plan = nullptr);
    // The one way a song's audio, plan and place become current: pointers
    // swapped under the seek lock. Returns the audio that was current, for
    // ReleaseBeside_.
    std::unique_ptr<vell_audio::AudioSampleContent> SwapSong_(std::unique_ptr<vell_audio::AudioSampleContent> content,
                                                              std::shared_ptr<const SongPlan> plan, long long frame);
    void BeginLoadBeside_(int songIndex, std::optional<unsigned> tick);
    void TakeLoadedSong_(long long generation);
    // Joins the load threads that have ended (all of them with `all`).
    void ReapLoadThreads_(bool all);
    // Frees a song's audio on a thread of its own, joined as the load threads are.
    void ReleaseBeside_(std::unique_ptr<vell_audio::AudioSampleContent> content);
    // Why the song's audio cannot be played, from what its decode threw; the trace gets the engine's text.
    std::string SongProblemReason_(int songIndex, const std::exception& cause) const;
    // The text that names the song and its file and says why its audio cannot be
    // played: "Song N "Title" cannot be played: <reason>." and the file.
    std::string SongProblemMessage_(int songIndex, const std::string& reason) const;
    // The reason for a song whose audio decoded in part (AudioSampleContent::GetDamage).
    // What the playlist shows for the song (GetSongProblems); empty: it plays.
    void NoteSongProblem_(int songIndex, const std::string& reason);
    // Makes the song current without audio: it keeps its bars, title and edits, and
    // Next and Prev step past it. Reports 14 and 15 and the position.
    void MakeUnplayableCurrent_(int songIndex, const std::string& problem);
    // Whether a chain for a content's format is there: Ready; Pending while the
    // output maker still makes it (the caller waited kOutputWait); Missing when
    // it could not be made (the output problem says why).
    enum class Chain { Ready, Pending, Missing };
    // A chain of another format, or one whose connection was lost, gives way to
    // a new one, made on the output maker's thread.
    Chain EnsureChainFor_(const vell_audio::AudioSampleContent& content);
    // EnsureChainFor_ that records a failure as the output problem instead of throwing.
    Chain TryChainFor_(const vell_audio::AudioSampleContent& content);
    // Puts a chain the maker made in place, or records why there is none; a
    // chain made for another format than the current content's goes.
    Chain TakeChain_(OutputMaker::Result made, const vell_audio::AudioSampleContent* content);
    void SetOutputProblem_(const std::string& problem);
    // Asks the output maker for a chain of this format; `retired` is deleted on its thread.
    void RequestChain_(unsigned sampleRateHz, unsigned channelCount, vell_audio::AudioSampleOutputInterface* retired);
    // The maker's result, on the event thread: a Play that waits for it starts.
    void OnOutputMade_();
    // The maker's try was refused and it tries again, on the event thread: a
    // Play that waits for it says it waits for the server.
    void OnOutputRefused_();
    // A Play that waited for its output waits no more (another command took
    // its place, or the output came): the notice of its wait closes.
    void DropPendingGo_();
    void SayServerWait_(bool waiting);
    void DestroyChain_();
    // Stops the chain and takes it from the player; the caller deletes it.
    vell_audio::AudioSampleOutputInterface* DetachChain_();
    void PrepareNextInBackground_();
    // Takes the prepared song (none: null) and makes a preparation under way moot.
    std::unique_ptr<Prepared> TakePrepared_();
    void ReleasePrepared_(std::unique_ptr<Prepared> prepared);
    // Event thread: waits until the preparation under way has its outcome.
    void AwaitPrepared_();
    void AnnounceLoadedSong_(int songIndex);
    void PublishReportData_();
    void RebuildPlanKeepingPosition_();
    void CollectFindings_();

    // Transport.
    void RequireOpen_() const;
    void RequireSong_() const;
    void StartOutput_();
    // Plays the output from the cursor: Playing once it returns true; false
    // when the sound output failed, which it has reported (Stopped, then
    // PlayFailed). `readsCueHere`: a cue at the cursor goes out as it is read, as in
    // a seek while playing (a Play sends it from the queue the stopped seek filled).
    bool PlayFromCursor_(bool readsCueHere);
    // A Play that waited for its output failed once the output's attempt ended.
    void ReportPlayFailed_(int tick, const std::string& why);
    // A seek while the start has not reached the sound server yet.
    void RestartUnheardAt_(long long frame);
    // The failure of a Play without a sound output, and what to do about it.
    static std::runtime_error NoSoundOutput_(const std::string& problem);
    // Why a Play finds no output (see chainLost_).
    std::runtime_error NoOutputError_();
    void StopOutput_(State newState);
    // Stop; endFade false keeps the level a finished fade-to holds.
    void Stop_(bool endFade);
    // Asks the event thread to cue the next start at the read position; a
    // later request replaces an earlier one still waiting.
    void RequestCue_();
    void CueOutput_(long long request);
    void ResumeFromCaesura_();
    bool AdvanceFlow_();
    void SeekFrame_(long long frame);
    template <typename Fn>
    void WithSeekLock_(Fn&& fn);
    void EnqueueOscAt_(long long frame);
    void SetState_(State state);
    long long HeardFrame_();
    void ReportPosition_(bool force);
    // Back to full level: the fade stops (its callback called when asked) and
    // whatever level it left goes.
    void EndFade_(bool callCallback);
    // Ends only a fade-out and the silence it reached; a fade-to's level stays.
    void EndFadeToSilence_();
    void ApplyFadeLevel_(double level);
    void StartFade_(std::function<void()> onComplete, float seconds, float level, bool toSilence);
    void SetCurrentIndex_(int songIndex);

    // Event thread.
    bool RunOnIntoUnplayable_();
    void EventLoop_();
    void HandleEvent_(PlayerEvent& event);
    // Moves the fade on; returns the completion callback once the fade has ended.
    std::function<void()> StepFade_();
    bool FadeActive_();

    void Post_(int kind, int value, const std::string& text = {});

    // Show and log (commandMutex_).
    std::string showFolder_;
    std::string dataFolder_;
    std::shared_ptr<vell::PlayerOscCallback> oscSender_;
    PlayerOptions options_;
    std::shared_ptr<vell::ShowData> show_;
    std::unique_ptr<CL::Editor> editor_;
    std::shared_ptr<const CL::ChangeLog> log_;
    std::string logPath_;
    // Newer logs the show's load passed over (cl/log_folder.h); set once, at the load.
    std::vector<CL::SkippedLog> skippedLogs_;
    std::vector<CL::NetworkPath> networks_;
    std::map<std::string, CL::OutputPath> outputPaths_;
    std::vector<std::unique_ptr<cmn::VellEvent>> markerEvents_;  // current song's markers handed out
    PlanFindings findings_;
    // From the check of every song file when the show opens: each file's own
    // sample rate (0 where unknown) and, for a song the engine cannot play, why.
    std::vector<unsigned> fileRates_;
    std::vector<unsigned> fileChannels_;
    std::map<int, std::string> unplayable_;

    // Transport state (commandMutex_).
    mutable std::recursive_mutex commandMutex_;
    State state_ = State::Stopped;
    int currentIndex_ = -1;
    std::atomic<long long> stoppedFrame_{0};
    bool advancePending_ = false;
    bool caesuraTimed_ = false;
    std::chrono::steady_clock::time_point caesuraResumeAt_{};
    std::string deviceUid_;
    // A Play that waits for the output maker (the sound server is slow to
    // answer) or for the song's audio; any later transport command takes its place.
    bool pendingGo_ = false;
    // The window was told that such a Play waits for the server, which refuses it.
    bool serverWaitSaid_ = false;
    // The maker's first result after the show opened is told to the window
    // when it came too late for the start's own report.
    bool tellOutputProblem_ = true;
    // The chain in use lost its connection and none has been made since: a
    // Play then fails with the engine's own words for its last try, as a
    // reconnection of the old chain did.
    bool chainLost_ = false;
    std::string makeFailure_;
    unsigned short oscPort_ = 55037;
    bool oscProcessing_ = false;
    std::atomic<bool> shutDown_{false};
    std::mutex statusMutex_;
    std::string currentSongNumber_;  // statusMutex_
    std::string currentSongTitle_;   // statusMutex_
    std::string songProblem_;        // statusMutex_
    std::string outputProblem_;      // statusMutex_
    // Every song known not to play whole, by index: why (statusMutex_).
    std::map<int, std::string> songProblems_;
    // The message for the current song when its audio decoded only in part; empty
    // when it is whole (commandMutex_).
    std::string currentDamage_;

    // Fade (fadeMutex_).
    std::mutex fadeMutex_;
    struct FadeRun {
        bool active = false;
        double from = 1.0;
        double to = 0.0;
        double seconds = 0.0;
        bool toSilence = false;
        std::chrono::steady_clock::time_point start;
        std::function<void()> onComplete;
    } fade_;
    bool faded_ = false;
    // Master volume and fade level, carried to the output by their own thread.
    OutputLevels levels_;

    // Engine: the chain is made and destroyed under commandMutex_; the content is
    // swapped under seekLock_.
    std::unique_ptr<PlayerFace> face_;
    std::mutex cueMutex_;
    std::mutex chainMutex_;
    // Changed under commandMutex_, cueMutex_ and chainMutex_.
    vell_audio::AudioSampleOutputInterface* output_ = nullptr;
    std::atomic<long long> cueRequests_{0};
    std::unique_ptr<vell_audio::AudioSampleContent> content_;
    std::recursive_mutex seekLock_;
    ReadCursor cursor_;
    // The next song, decoded beside while a song that runs on into it plays.
    std::mutex preparedMutex_;
    std::condition_variable prepareSettled_;
    std::unique_ptr<Prepared> prepared_;  // preparedMutex_
    long long prepareGeneration_ = 0;     // preparedMutex_: a preparation of another is moot
    bool prepareRunning_ = false;         // preparedMutex_: the current generation's is under way
    // Song changes loaded beside the window. Every change counts a generation;
    // a load whose generation has passed is abandoned.
    struct LoadOutcome {
        long long generation = 0;
        int songIndex = -1;
        std::unique_ptr<vell_audio::AudioSampleContent> content;
        std::string reason;  // set instead of content when the song cannot be played
    };
    struct LoadThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::atomic<long long> loadGeneration_{0};
    int loadingIndex_ = -1;  // commandMutex_: the song whose audio is being loaded
    // Loads, preparations and releases of audio under way (commandMutex_).
    std::vector<LoadThread> loadThreads_;
    std::mutex loadMutex_;
    std::unique_ptr<LoadOutcome> loadOutcome_;  // loadMutex_
    std::mutex prepareErrorMutex_;
    std::exception_ptr prepareError_;

    // Shared with the engine's threads.
    std::atomic<bool> suppressStopReports_{false};
    std::atomic<long long> playGeneration_{0};
    std::atomic<bool> pendingCaesuraMirror_{false};
    std::atomic<bool> currentAttaccaMirror_{false};
    std::atomic<bool> playingMirror_{false};
    // A Play waits for the song's audio: to the program it is playing already,
    // so a Fade or Pause made meanwhile acts on it.
    std::atomic<bool> startsOnLoadMirror_{false};
    std::atomic<bool> pausedMirror_{false};
    std::atomic<bool> fadedMirror_{false};
    std::atomic<bool> shuttingDown_{false};

    // Where the heard audio came from: consumed frames since the start -> song frame.
    // The fields are atomics read and written relaxed: the sequence counter
    // orders them, and no reader ever sees a torn value.
    struct HeardRecord {
        std::atomic<long long> consumedStart{0};
        std::atomic<long long> frame{0};
        std::atomic<long long> length{0};
        void Set(long long consumedAt, long long songFrame, long long frames)
        {
            consumedStart.store(consumedAt, std::memory_order_relaxed);
            frame.store(songFrame, std::memory_order_relaxed);
            length.store(frames, std::memory_order_relaxed);
        }
    };
    // Written under the seek lock only; read without a lock (sequence counter),
    // so a reader that is descheduled can never hold up the fill thread.
    std::atomic<unsigned> heardSequence_{0};
    std::array<HeardRecord, 64> heard_{};
    std::atomic<size_t> heardCount_{0};
    // The flow state at the read position, published by whoever moves it.
    std::atomic<int> flowKindMirror_{0};
    std::atomic<int> flowRemainingMirror_{0};
    long long consumed_ = 0;          // fill side, under seekLock_
    long long oscExcludedFrame_ = -1;  // fill side, under seekLock_

    // Event thread and reporting.
    EventRing events_;
    // After events_ (it posts there) and face_ (its chains play into it).
    OutputMaker outputMaker_{[this] {
                                 PlayerEvent event;
                                 event.kind = PlayerEvent::OutputMade;
                                 events_.Push(std::move(event));
                             },
                             [this] {
                                 PlayerEvent event;
                                 event.kind = PlayerEvent::OutputRefused;
                                 events_.Push(std::move(event));
                             }};
    std::thread eventThread_;
    std::mutex reportMutex_;
    std::shared_ptr<const ReportData> reportData_;
    struct Reported {
        long long tick = -1;
        std::string barBeat, key, tempo, meter, tempoScale, transposition;
        int page = -1;
        long long markerTick = -1;
        FlowStatus flow;
        bool vampOn = false;
    } reported_;
    std::mutex unrecoverableMutex_;
    std::string unrecoverableText_;

    std::unique_ptr<MidiControl> midi_;
};

}  // namespace vell::player
