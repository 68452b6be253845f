/*
 * Declares the concrete player as a thin shell whose only data member is an owning pointer to a
 * core object, so code that includes this header doesn't depend on the core's layout. Callers work
 * through the Interface base, and the protected constructor means a player is made through a
 * derived class. Failures on start-up threads can't leave the constructor as exceptions, so
 * whoever builds a player calls ThrowIfThreadExceptions before relying on it, as CreatePlayer
 * does.
 */
#pragma once
// AudioInterface: the player that really plays. It implements every operation
// of Interface (see interface.h for what each does) on top of the core
// library's show data and edit log and the audio engine, and it is the engine's
// player face: the engine's fill thread pulls the song's audio from it.
//
// It is made through vell::Ad2AudioInterface (or vell::CreatePlayer); the
// constructor loads the show, and ThrowIfThreadExceptions reports a failure of
// the start-up work done on other threads (the first song's decode). The
// destructor calls Shutdown.

#include <memory>
#include <string>

#include "vell_player/interface.h"
#include "vell_player/player_options.h"
#include "vell_player/player_osc_callback.h"

namespace vell::player {
// A forward declaration is enough for the std::unique_ptr member below, but not for destroying it.
class PlayerCore;
}

class AudioInterface : public Interface {
public:
    // Must be defined where PlayerCore is complete, because destroying core_ deletes one.
    // Defaulting it inside this class would stop files that see only the forward declaration from
    // compiling.
    ~AudioInterface() override;
    // Deleting the copies also suppresses the implicit moves, so a player stays at one address and
    // is handed around by pointer.
    AudioInterface(const AudioInterface&) = delete;
    AudioInterface& operator=(const AudioInterface&) = delete;

    // Throws the first exception that one of the player's start-up threads
    // ended with (once; later calls do not throw it again).
    void ThrowIfThreadExceptions();
    using Interface::SetVolume;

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
    // onComplete isn't called when Stop or CancelFade ends the fade, so cleanup must not depend on
    // it alone. It runs on a player thread, so whatever it captures must still be alive then.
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
    // The tick is unsigned, so check before subtracting: with 32 bits, 240 - 480 wraps to
    // 4294967056, which clamps to the song's end and not to its start.
    void Seek(unsigned int tick) override;
    void LoadSong(std::string songNumber) override;
    void LoadSongAtTime(std::string songNumber, unsigned int tick) override;
    std::string GetCurrentSongNumber() override;
    std::string GetCurrentSongTitle() override;
    std::string GetSongProblem() override;
    // A plain std::map orders its keys as text, so "10" comes before "2", and "05" doesn't find
    // "5". GetSongNamesBySongNumber uses the numeric order instead.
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
    // The caller owns these copies, and needs the full definition of cmn::VellEvent to destroy
    // them. GetMarkers returns borrowed pointers that must not be deleted.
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
    // Returns a reference into the player, so it must not outlive it; GetNetwork returns a
    // separate object.
    const std::vector<CL::NetworkPath>& GetNetworks() override;
    CL::NetworkPath GetNetwork(const std::string& networkId) override;
    void SetOutputDeviceUid(const char* uid) override;
    std::string GetOutputDeviceUid() override;
    // These two overrides would hide the base's (double, int) overload without the
    // using-declaration above. SetVolume(0.5, 1) picks that overload, which casts the 1 and calls
    // back into this one.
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
    // The unsigned result has no value for "none", so ask HasMidiSource first.
    unsigned char GetConnectedSourceIndex() override;
    void SetMidiSource(int index) override;
    std::map<unsigned char, std::string> GetCommandNames() override;
    std::map<unsigned char, midi_commands::LearnedCommand> GetLearnedCommands() override;
    bool IsMidiCommandLearning(unsigned char commandId) override;
    std::vector<int> GetAllowedCommandStatuses() override;
    void LearnMidiCommand(unsigned char commandId) override;
    // Arguments narrow to unsigned char before any range check can see them: a note of 300 arrives
    // as 44 and passes. Check wider values before the call.
    void SetMidiCommand(unsigned char commandId, unsigned char status, unsigned char channel, unsigned char note) override;

protected:
    AudioInterface(const std::string& showFolder, const std::string& dataFolder,
                   std::shared_ptr<vell::PlayerOscCallback> oscSender, vell::player::PlayerOptions options);

private:
    std::unique_ptr<vell::player::PlayerCore> core_;
};
