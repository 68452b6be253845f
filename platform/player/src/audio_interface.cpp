// AudioInterface forwards every operation to the player core.
#include "vell_player/audio_interface.h"

#include "player_core.h"

// If the core's constructor throws, no AudioInterface exists, so its destructor and the Shutdown
// in it do not run.
AudioInterface::AudioInterface(const std::string& showFolder, const std::string& dataFolder,
                               std::shared_ptr<vell::PlayerOscCallback> oscSender, vell::player::PlayerOptions options)
    : core_(std::make_unique<vell::player::PlayerCore>(showFolder, dataFolder, std::move(oscSender), std::move(options)))
{
}

// Shutdown runs while the core is still whole; core_ is destroyed only after this body. When the
// owner has already called Shutdown, this is a second call on the same core, so
// PlayerCore::Shutdown has to tolerate being repeated.
AudioInterface::~AudioInterface()
{
    core_->Shutdown();
}

// CreatePlayer calls this right after construction. What the core throws passes to the caller
// unchanged.
void AudioInterface::ThrowIfThreadExceptions()
{
    core_->ThrowIfThreadExceptions();
}

// Leaves core_ in place, so a later call still reaches the same core object and not a null
// pointer.
void AudioInterface::Shutdown()
{
    core_->Shutdown();
}

bool AudioInterface::IsStopped()
{
    return core_->IsStopped();
}

void AudioInterface::Play()
{
    core_->Play();
}

void AudioInterface::Stop()
{
    core_->Stop();
}

// Returning to the start also concerns the OSC receiver: events held for the place being left are
// dropped before those of the start are held, or the next start would send both.
void AudioInterface::StopAndReturnToStart()
{
    core_->StopAndReturnToStart();
}

void AudioInterface::PlayFromPlayhead()
{
    core_->PlayFromPlayhead();
}

// The operation behind the MIDI command Advance; FlowControlExit is the one behind ExitVamp.
void AudioInterface::Continue()
{
    core_->Continue();
}

void AudioInterface::FlowControlExit()
{
    core_->FlowControlExit();
}

void AudioInterface::Pause(bool fadeCompleted)
{
    core_->Pause(fadeCompleted);
}

bool AudioInterface::GetIsPlaying()
{
    return core_->GetIsPlaying();
}

bool AudioInterface::GetIsPaused()
{
    return core_->GetIsPaused();
}

bool AudioInterface::GetIsFaded()
{
    return core_->GetIsFaded();
}

// The time is in seconds, while the PlaybackFading report gives milliseconds: 2.5 here is 2500
// there.
void AudioInterface::Fade(std::function<void()> onComplete, float seconds)
{
    core_->Fade(std::move(onComplete), seconds);
}

void AudioInterface::FadeTo(std::function<void()> onComplete, float seconds, float level)
{
    core_->FadeTo(std::move(onComplete), seconds, level);
}

void AudioInterface::CancelFade()
{
    core_->CancelFade();
}

void AudioInterface::NextSong()
{
    core_->NextSong();
}

void AudioInterface::PrevSong()
{
    core_->PrevSong();
}

// The bar is a label and not a count, so it travels as text: "12A" is possible, and BarBeat
// reports it with beat 1 as "012A01".
bool AudioInterface::SeekToBar(std::string bar)
{
    return core_->SeekToBar(std::move(bar));
}

void AudioInterface::SeekRight()
{
    core_->SeekRight();
}

void AudioInterface::SeekLeft()
{
    core_->SeekLeft();
}

void AudioInterface::SeekToNextMeasure()
{
    core_->SeekToNextMeasure();
}

void AudioInterface::SeekToPreviousMeasure()
{
    core_->SeekToPreviousMeasure();
}

unsigned int AudioInterface::GetTickIndex()
{
    return core_->GetTickIndex();
}

// A seek while stopped also makes the OSC receiver hold the events at the new tick until playback
// starts.
void AudioInterface::Seek(unsigned int tick)
{
    core_->Seek(tick);
}

// The return does not mean that the audio is ready: a song change returns before the file is read,
// and the SongTitle report carries 1 while loading and 0 afterwards.
void AudioInterface::LoadSong(std::string songNumber)
{
    core_->LoadSong(std::move(songNumber));
}

void AudioInterface::LoadSongAtTime(std::string songNumber, unsigned int tick)
{
    core_->LoadSongAtTime(std::move(songNumber), tick);
}

std::string AudioInterface::GetCurrentSongNumber()
{
    return core_->GetCurrentSongNumber();
}

std::string AudioInterface::GetCurrentSongTitle()
{
    return core_->GetCurrentSongTitle();
}

std::string AudioInterface::GetSongProblem()
{
    return core_->GetSongProblem();
}

std::map<std::string, std::string> AudioInterface::GetSongProblems()
{
    return core_->GetSongProblems();
}

std::string AudioInterface::GetOutputProblem()
{
    return core_->GetOutputProblem();
}

bool AudioInterface::SongExists(const std::string& songNumber)
{
    return core_->SongExists(songNumber);
}

std::string AudioInterface::GetActualSongNumber(const std::string& songNumber)
{
    return core_->GetActualSongNumber(songNumber);
}

unsigned char AudioInterface::GetAttacca(std::string songNumber)
{
    return core_->GetAttacca(std::move(songNumber));
}

void AudioInterface::SetAttacca(std::string songNumber, unsigned char state)
{
    core_->SetAttacca(std::move(songNumber), state);
}

// The map is sorted by kit::NumericStringCompare; copying the entries into a map with the default
// order loses that sorting.
std::map<std::string, std::string, kit::NumericStringCompare> AudioInterface::GetSongNamesBySongNumber()
{
    return core_->GetSongNamesBySongNumber();
}

unsigned int AudioInterface::GetSongStartTickIndex(const std::string& songNumber)
{
    return core_->GetSongStartTickIndex(songNumber);
}

unsigned int AudioInterface::GetSongLength(const std::string& songNumber)
{
    return core_->GetSongLength(songNumber);
}

unsigned int AudioInterface::GetSongAudioStartTick(const std::string& songNumber)
{
    return core_->GetSongAudioStartTick(songNumber);
}

unsigned int AudioInterface::GetSongAudioEndTick(const std::string& songNumber)
{
    return core_->GetSongAudioEndTick(songNumber);
}

unsigned int AudioInterface::GetCurrentStartTickIndex()
{
    return core_->GetCurrentStartTickIndex();
}

unsigned int AudioInterface::GetMinStartTickIndex()
{
    return core_->GetMinStartTickIndex();
}

TL::TimelineSequence<TL::BarsBeats> AudioInterface::GetBarsBeats(const std::string& songNumber)
{
    return core_->GetBarsBeats(songNumber);
}

// The overload without bars calls the core's matching overload, so a default for it has to be
// changed there and not here.
TL::TimelineSequence<TL::BarsBeats> AudioInterface::GetBarsBeats(const std::string& songNumber, bool bars)
{
    return core_->GetBarsBeats(songNumber, bars);
}

TL::BarsBeats AudioInterface::GetBarBeatByTick(unsigned int tick)
{
    return core_->GetBarBeatByTick(tick);
}

TL::BarsBeats AudioInterface::GetBarBeatByTick(unsigned int tick, bool bars, bool floor)
{
    return core_->GetBarBeatByTick(tick, bars, floor);
}

TL::BarsBeats AudioInterface::GetBarBeatLeftByTick(unsigned int tick)
{
    return core_->GetBarBeatLeftByTick(tick);
}

std::string AudioInterface::GetBarString(unsigned int tick)
{
    return core_->GetBarString(tick);
}

std::string AudioInterface::GetBarString(const std::string& songNumber, unsigned int tick)
{
    return core_->GetBarString(songNumber, tick);
}

unsigned int AudioInterface::GetAvailableShiftAfterBarBeat(unsigned int tick, bool bars)
{
    return core_->GetAvailableShiftAfterBarBeat(tick, bars);
}

std::vector<int> AudioInterface::GetClickValues(unsigned int startTick, unsigned int endTick)
{
    return core_->GetClickValues(startTick, endTick);
}

TL::Timeline AudioInterface::GetTimeline()
{
    return core_->GetTimeline();
}

const CL::SongLog* AudioInterface::GetSongLog()
{
    return core_->GetSongLog();
}

std::pair<std::string, unsigned int> AudioInterface::LookupPage(unsigned int page)
{
    return core_->LookupPage(page);
}

// These pointers carry no ownership in their type, whereas GetMarkersForAllSongs returns
// unique_ptr elements that belong to the caller and are destroyed with the returned map.
std::vector<cmn::VellEvent*> AudioInterface::GetMarkers(const std::string& songNumber)
{
    return core_->GetMarkers(songNumber);
}

std::vector<std::unique_ptr<cmn::VellEvent>> AudioInterface::GetChangeLogPanelEvents()
{
    return core_->GetChangeLogPanelEvents();
}

std::map<std::string, std::vector<std::unique_ptr<cmn::VellEvent>>> AudioInterface::GetChangeLogPanelEventsForAllSongs()
{
    return core_->GetChangeLogPanelEventsForAllSongs();
}

std::map<std::string, std::vector<std::unique_ptr<cmn::VellEvent>>> AudioInterface::GetMarkersForAllSongs()
{
    return core_->GetMarkersForAllSongs();
}

CL::Editor* AudioInterface::GetChangeLogEditor()
{
    return core_->GetChangeLogEditor();
}

std::string AudioInterface::SaveChangelog(int major, int minor)
{
    return core_->SaveChangelog(major, minor);
}

void AudioInterface::LoadNewChangeLog()
{
    core_->LoadNewChangeLog();
}

std::string AudioInterface::GetChangelogFilename()
{
    return core_->GetChangelogFilename();
}

void AudioInterface::SetChangelogFilename(const std::string& fileName)
{
    core_->SetChangelogFilename(fileName);
}

std::vector<CL::SkippedLog> AudioInterface::GetSkippedLogs()
{
    return core_->GetSkippedLogs();
}

std::string AudioInterface::GetLogVersion()
{
    return core_->GetLogVersion();
}

std::string AudioInterface::GetShowDirectory()
{
    return core_->GetShowDirectory();
}

std::string AudioInterface::GetModifiedClickEditLog()
{
    return core_->GetModifiedClickEditLog();
}

std::string AudioInterface::GetTempoScaleWarnings()
{
    return core_->GetTempoScaleWarnings();
}

int AudioInterface::GetInvertedLoopEventCount()
{
    return core_->GetInvertedLoopEventCount();
}

std::string AudioInterface::GetInvertedLoopEventDescription()
{
    return core_->GetInvertedLoopEventDescription();
}

// Hands out a reference where GetNetwork returns a copy, so a caller that needs the list beyond
// the player's lifetime must copy it.
const std::vector<CL::NetworkPath>& AudioInterface::GetNetworks()
{
    return core_->GetNetworks();
}

CL::NetworkPath AudioInterface::GetNetwork(const std::string& networkId)
{
    return core_->GetNetwork(networkId);
}

void AudioInterface::SetOutputDeviceUid(const char* uid)
{
    core_->SetOutputDeviceUid(uid);
}

std::string AudioInterface::GetOutputDeviceUid()
{
    return core_->GetOutputDeviceUid();
}

void AudioInterface::SetVolume(double linear, vell_audio::VolumeType type)
{
    core_->SetVolume(linear, type);
}

void AudioInterface::SetVolume(double linear)
{
    core_->SetVolume(linear);
}

double AudioInterface::GetVolume()
{
    return core_->GetVolume();
}

const std::map<std::string, CL::OutputPath>& AudioInterface::GetOutputPathMap()
{
    return core_->GetOutputPathMap();
}

void AudioInterface::onAddOutputhPath(const CL::OutputPath& path)
{
    core_->onAddOutputhPath(path);
}

void AudioInterface::onRemoveOutputhPath(const CL::OutputPath& path)
{
    core_->onRemoveOutputhPath(path);
}

void AudioInterface::SetOscControlDefaultPort(unsigned short port)
{
    core_->SetOscControlDefaultPort(port);
}

void AudioInterface::DoOscProcessing(bool on)
{
    core_->DoOscProcessing(on);
}

// A source's position in this vector is the number SetMidiSource takes. Positions can shift when
// devices come or go, so use an index only with the list it came from; GetSourceId is what
// identifies an input.
std::vector<MidiEndPoint> AudioInterface::GetMidiSources()
{
    return core_->GetMidiSources();
}

bool AudioInterface::HasMidiSource()
{
    return core_->HasMidiSource();
}

// The result lies between 0 and 255 by its type, while SetMidiSource accepts any int, negative
// ones included.
unsigned char AudioInterface::GetConnectedSourceIndex()
{
    return core_->GetConnectedSourceIndex();
}

void AudioInterface::SetMidiSource(int index)
{
    core_->SetMidiSource(index);
}

// The keys are midi_commands::CommandId values, from 0 (Play) to 8 (PrevMarker).
std::map<unsigned char, std::string> AudioInterface::GetCommandNames()
{
    return core_->GetCommandNames();
}

std::map<unsigned char, midi_commands::LearnedCommand> AudioInterface::GetLearnedCommands()
{
    return core_->GetLearnedCommands();
}

bool AudioInterface::IsMidiCommandLearning(unsigned char commandId)
{
    return core_->IsMidiCommandLearning(commandId);
}

std::vector<int> AudioInterface::GetAllowedCommandStatuses()
{
    return core_->GetAllowedCommandStatuses();
}

// The outcome arrives as a report, LearnedMidiCommand or MidiCommandCanceled. Command 2 learned
// from a Note On on channel 0, note 60, is reported as 2 << 16 | 0x90 << 8 | 60, which is 167996.
void AudioInterface::LearnMidiCommand(unsigned char commandId)
{
    core_->LearnMidiCommand(commandId);
}

// Status and channel stay apart, as in LearnedCommand: a Note On on channel 2 is passed as 0x90
// and 2, not as the 0x92 that a LearnedMidiCommand report contains.
void AudioInterface::SetMidiCommand(unsigned char commandId, unsigned char status, unsigned char channel, unsigned char note)
{
    core_->SetMidiCommand(commandId, status, channel, note);
}
