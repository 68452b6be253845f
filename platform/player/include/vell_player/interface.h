#pragma once
// Interface: the player of one show.
//
// A player loads one show folder (its show data and newest edit log), makes one
// song current at a time, plays it through the audio engine on the chosen
// output device and honours the song's edit log while it plays (vamps, repeats,
// cuts, skips, caesuras, tempo scales, transpositions, clicks, markers, OSC
// events). It reports what happens through the core library's notification
// observers (see player_notifications.h) and hands the show's OSC events to the
// vell::PlayerOscCallback it was given.
//
// Ownership: the program holds the player as std::shared_ptr<Interface> and
// calls Shutdown before it lets the last reference go. Pointers the player hands
// out (the editor, marker events) stay the player's and are valid until the
// next call that replaces them (SetChangelogFilename, LoadNewChangeLog,
// Shutdown); events returned in std::unique_ptr belong to the caller.
//
// Threads: every operation may be called from any thread; the player serialises
// them. The program calls from its GUI thread; GetIsPlaying is also called
// from the OSC sender's threads, and Stop, CancelFade and the state tests from
// inside a fade's completion callback (which runs on a player thread). No
// operation waits for the GUI thread. The control and status calls a show runs
// on (SetVolume, GetVolume, Fade, FadeTo, CancelFade, GetIsPlaying, GetIsPaused,
// GetIsFaded, IsStopped, GetCurrentSongNumber, GetCurrentSongTitle, GetTickIndex)
// never wait for a load, a start, a seek or a fill in progress: a volume or fade
// level reaches the output from a player thread within a few milliseconds of the
// call. Operations that change the transport report the change through
// notifications before they return or shortly after, from a player thread.
//
// Ticks are unsigned positions within a song as the show data counts them (480
// per quarter note); song numbers are texts ordered as natural numbers. A tick
// asked for by the transport below the song's first tick or past its end is
// clamped into the song.
//
// Errors: failures are exceptions derived from std::exception with a message
// fit for the operator: std::invalid_argument for an unknown song, bar or
// network, std::runtime_error for a file or device that fails, the core
// library's CL:: errors for edit-log problems. A failed operation leaves the
// player as it was. Failures on the player's own threads never throw into the
// caller: they stop playback, report notification 1 and are written to
// standard error.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vell_player/core_types.h"
#include "vell_player/midi.h"
#include "volume_type.h"

class Interface {
public:
    virtual ~Interface() = default;

    // ---- lifetime -------------------------------------------------------
    // Stops playback and every thread of the player (audio engine, events,
    // MIDI input) and releases the output. Afterwards no notification and no
    // OSC callback is made, and every further call except the state tests and
    // Shutdown throws std::logic_error. Safe to call twice.
    virtual void Shutdown() = 0;
    // True when nothing plays: not playing, not paused mid-song by a fade.
    virtual bool IsStopped() = 0;

    // ---- transport ------------------------------------------------------
    // Starts playback at the playhead. While paused: resumes. At a caesura or
    // inside a skip: the same as Continue. Reports 0.
    virtual void Play() = 0;
    // Stops at once (the output is cleared); the playhead stays where playback
    // was. Cancels a fade in progress without calling its callback, and the
    // level returns to the set volume. Reports 1.
    virtual void Stop() = 0;
    // The transport's Stop: stops as Stop does, drops the OSC events held for
    // playback (EnqueueOscCommand's, through DropQueuedOscCommands) and then
    // moves the playhead to the start of the current song, where the events at
    // that tick are held anew. Reports 1 (when something was playing), then the
    // new position.
    virtual void StopAndReturnToStart() = 0;
    // Stop, then Play: playback starts again from the playhead. While the song
    // plays on (at full level or at the level a finished FadeTo holds), that is
    // where it already goes on, so the output is left running (stopping and
    // starting the stream would leave a hole in the sound); during a fade, at or
    // before a caesura, or when not playing, it stops and plays. Only a fade
    // ends there: a FadeTo's held level stays. Reports as Stop and Play do when
    // it stops.
    virtual void PlayFromPlayhead() = 0;
    // Advance: leaves the vamp at the end of its current pass, resumes after a
    // caesura, jumps to the end of the skip the playhead is in; when none of
    // these applies: resumes when paused, starts when stopped.
    virtual void Continue() = 0;
    // Leaves a vamp (at the end of its current pass), resumes after a caesura,
    // jumps to the end of a skip; starts playback when stopped.
    virtual void FlowControlExit() = 0;
    // Pauses playback, keeping the playhead. fadeCompleted true: a fade had
    // brought the output to silence; the fade state is cleared and the level
    // restored for the next Play. Reports 2.
    virtual void Pause(bool fadeCompleted) = 0;
    // True from a Play until playback stops, also while the Play waits for the
    // song's audio to load (a Fade or Pause made then acts on that start).
    virtual bool GetIsPlaying() = 0;
    virtual bool GetIsPaused() = 0;
    // True after a Fade reached silence and until CancelFade, Play or Stop.
    virtual bool GetIsFaded() = 0;
    // Fades the output to silence over the given time; playback keeps running
    // silently (GetIsFaded becomes true) until the program decides. onComplete is
    // kept and called once when the fade has ended, on a player thread; it may
    // call Stop, CancelFade and the state tests. Reports 3.
    virtual void Fade(std::function<void()> onComplete, float seconds) = 0;
    // Fades the output to the linear level (0 to 1) over the given time, playing
    // or not; calls onComplete once when done. The output then holds that level
    // through Pause, Play and song changes, until a volume set (SetVolume with
    // type 1 or 0), another fade (which starts from it) or Stop brings it back
    // to the set volume.
    virtual void FadeTo(std::function<void()> onComplete, float seconds, float level) = 0;
    // Ends the fade state: a running fade stops where it is without calling its
    // callback. After a Fade the level returns to the set volume; after a FadeTo
    // the level it reached stays.
    virtual void CancelFade() = 0;
    // Makes the next or previous song current (in song order), stopping
    // playback first; at the last or first song nothing changes. A Fade's
    // silence ends with its song; a FadeTo's level stays.
    virtual void NextSong() = 0;
    virtual void PrevSong() = 0;
    // Moves the playhead to the first beat of the bar with that label in the
    // current song; false when the song has no such bar.
    virtual bool SeekToBar(std::string bar) = 0;
    // Next and previous marker of the current song (SeekLeft: the marker before
    // the playhead, with a grace of one beat so a repeated press walks back).
    virtual void SeekRight() = 0;
    virtual void SeekLeft() = 0;
    // Next and previous bar start.
    virtual void SeekToNextMeasure() = 0;
    virtual void SeekToPreviousMeasure() = 0;
    // The playhead tick.
    virtual unsigned int GetTickIndex() = 0;
    // Moves the playhead (clamped into the song); while playing, playback goes
    // on from there through a crossfade. Reports 13 and 10.
    virtual void Seek(unsigned int tick) = 0;
    // Makes the song current, stopping playback first, with the playhead at its
    // first tick (LoadSongAtTime: at the tick). OSC events at that tick are
    // handed to EnqueueOscCommand. Reports 14 and 15, then the position.
    // Throws std::invalid_argument for an unknown song number.
    // A song whose audio file is missing or unreadable still becomes current
    // (so NextSong and PrevSong step on past it): playback stops (1 when it
    // ran), 14 and 15 are reported, and the call throws std::runtime_error
    // naming the song's number, title and file; Play on it tries the file again
    // and throws the same way while it stays unreadable. A song whose audio
    // decodes only in part (it breaks off or is damaged) becomes current with
    // what decoded and plays it; the load reports 1 with the text that names it
    // and where its audio ends, and so does the stop when playback reaches there.
    virtual void LoadSong(std::string songNumber) = 0;
    virtual void LoadSongAtTime(std::string songNumber, unsigned int tick) = 0;
    // Empty before a song is loaded.
    virtual std::string GetCurrentSongNumber() = 0;
    // The current song's title, as its title notification gives it; empty before a
    // song is loaded.
    virtual std::string GetCurrentSongTitle() = 0;
    // Why the current song cannot be played (its number, title and file and the
    // reason, as the load threw it); empty when it can.
    virtual std::string GetSongProblem() = 0;
    // Every song known not to play whole, by number: why, in the words of its
    // message (without the song's number, title and file). A song is known once
    // the show's open found its format unplayable or a load or the decode ahead of
    // a run-on failed or decoded its audio only in part (the part plays); a load
    // that decodes it whole takes it off.
    virtual std::map<std::string, std::string> GetSongProblems() = 0;
    // Why there is no sound output (the sound server could not be reached or
    // refused the output); empty while the output works or has not been needed.
    // Loading a show or a song does not fail for it; Play tries again to make
    // the output and, while it fails, returns and reports 1 and then 22 with
    // this reason: a failure of the sound output (no server, a slow one, a lost
    // one, no output device) is never thrown at the caller of Play, Stop or
    // SetOutputDeviceUid.
    virtual std::string GetOutputProblem() = 0;
    // Whether a song of that number exists (compared as natural numbers, so
    // "05" finds "5"), and the show's own spelling of it.
    virtual bool SongExists(const std::string& songNumber) = 0;
    virtual std::string GetActualSongNumber(const std::string& songNumber) = 0;
    // Attacca state of a song: 0 play when cued, 1 continue into the next song,
    // 2 skip (playing on from the song before passes over it).
    virtual unsigned char GetAttacca(std::string songNumber) = 0;
    virtual void SetAttacca(std::string songNumber, unsigned char state) = 0;

    // ---- songs, bars and pages -----------------------------------------
    // Song number to title, in natural number order; the first key is the
    // show's first song.
    virtual std::map<std::string, std::string, kit::NumericStringCompare> GetSongNamesBySongNumber() = 0;
    // First tick of the song, its length in ticks, and where its audio starts
    // and ends. An empty song number means the current song.
    virtual unsigned int GetSongStartTickIndex(const std::string& songNumber) = 0;
    virtual unsigned int GetSongLength(const std::string& songNumber) = 0;
    virtual unsigned int GetSongAudioStartTick(const std::string& songNumber) = 0;
    virtual unsigned int GetSongAudioEndTick(const std::string& songNumber) = 0;
    // The current song's first playable tick; no edit starts earlier.
    virtual unsigned int GetCurrentStartTickIndex() = 0;
    // The lowest tick at which a tool may place an event (the current song's
    // first playable tick).
    virtual unsigned int GetMinStartTickIndex() = 0;
    // The song's bar and beat positions in tick order. bars true: as played
    // (the song's own bars and beats); bars false: the click grid (each beat
    // subdivided as the song's clicks say).
    virtual TL::TimelineSequence<TL::BarsBeats> GetBarsBeats(const std::string& songNumber) = 0;
    virtual TL::TimelineSequence<TL::BarsBeats> GetBarsBeats(const std::string& songNumber, bool bars) = 0;
    // The beat position at the tick (the nearest at or before it); with
    // (false, true): taken from the click grid.
    virtual TL::BarsBeats GetBarBeatByTick(unsigned int tick) = 0;
    virtual TL::BarsBeats GetBarBeatByTick(unsigned int tick, bool bars, bool floor) = 0;
    // The beat position at or before the tick.
    virtual TL::BarsBeats GetBarBeatLeftByTick(unsigned int tick) = 0;
    // The bar label at the tick (current song or the named one); "*" when the
    // tick lies before the first bar.
    virtual std::string GetBarString(unsigned int tick) = 0;
    virtual std::string GetBarString(const std::string& songNumber, unsigned int tick) = 0;
    // Most ticks an event may sit after the beat at tick (up to the next beat);
    // 0 when none.
    virtual unsigned int GetAvailableShiftAfterBarBeat(unsigned int tick, bool bars) = 0;
    // Click counts per beat allowed over the range, in display order.
    virtual std::vector<int> GetClickValues(unsigned int startTick, unsigned int endTick) = 0;
    // Keys, tempos and meters of the current song.
    virtual TL::Timeline GetTimeline() = 0;
    // The current song's edit log; the player's, valid until the log changes.
    virtual const CL::SongLog* GetSongLog() = 0;
    // For a 1-based show-wide score page: the song number and the tick where
    // the page begins. Throws std::out_of_range for a page outside the score.
    virtual std::pair<std::string, unsigned int> LookupPage(unsigned int page) = 0;

    // ---- edit log -------------------------------------------------------
    // Markers of the song ("" = current) in ascending tick order; the player's.
    virtual std::vector<cmn::VellEvent*> GetMarkers(const std::string& songNumber) = 0;
    // Copies of the current song's edits other than markers, in tick order.
    virtual std::vector<std::unique_ptr<cmn::VellEvent>> GetChangeLogPanelEvents() = 0;
    // The same for every song, and the markers of every song, by song number.
    virtual std::map<std::string, std::vector<std::unique_ptr<cmn::VellEvent>>> GetChangeLogPanelEventsForAllSongs() = 0;
    virtual std::map<std::string, std::vector<std::unique_ptr<cmn::VellEvent>>> GetMarkersForAllSongs() = 0;
    // The editor of the log in use; the player's. Reaching it does not pause:
    // the program pauses first (its loaded show does). The editor is the
    // program's to use, on one thread (its GUI thread), together with the calls
    // that read the log as it stands in the editor (GetSongLog, GetMarkers,
    // GetChangeLogPanelEvents and its all-songs forms, GetBarsBeats and
    // GetBarBeatByTick of the click grid, GetNetworks, SaveChangelog). The player
    // never uses it on a thread of its own and never selects a song in it: the
    // program selects the song its window shows. What plays, and what the
    // player reports, follows the log as the player last took it up: at
    // LoadNewChangeLog, SetAttacca and SetChangelogFilename.
    virtual CL::Editor* GetChangeLogEditor() = 0;
    // Writes the log as a new version file in the show folder; returns its path.
    virtual std::string SaveChangelog(int major, int minor) = 0;
    // Takes up the editor's current log: playback follows it from the next read.
    virtual void LoadNewChangeLog() = 0;
    // The log file in use (a path in the show folder).
    virtual std::string GetChangelogFilename() = 0;
    // Switches to another log file of the show folder (a file name or a path);
    // pauses playback; the editor must be fetched again (it comes with the song
    // selected that the one before had selected).
    virtual void SetChangelogFilename(const std::string& fileName) = 0;
    // The newer logs of the show folder that the show's load passed over because
    // they do not read (see cl/log_folder.h), newest first; empty when none was.
    virtual std::vector<CL::SkippedLog> GetSkippedLogs() = 0;
    // "major.minor" of the log in use.
    virtual std::string GetLogVersion() = 0;
    virtual std::string GetShowDirectory() = 0;
    // Findings made while loading the log; empty or 0: none.
    virtual std::string GetModifiedClickEditLog() = 0;
    virtual std::string GetTempoScaleWarnings() = 0;
    virtual int GetInvertedLoopEventCount() = 0;
    virtual std::string GetInvertedLoopEventDescription() = 0;
    // The show's OSC destinations in stored order, and one by id (throws
    // std::invalid_argument for an unknown id).
    virtual const std::vector<CL::NetworkPath>& GetNetworks() = 0;
    virtual CL::NetworkPath GetNetwork(const std::string& networkId) = 0;

    // ---- output -------------------------------------------------------
    // The output device by id (a PulseAudio sink name; empty: the system
    // default). Takes effect at once, also while playing or starting: the sound
    // goes on on the new device from where it was heard (no notification).
    virtual void SetOutputDeviceUid(const char* uid) = 0;
    virtual std::string GetOutputDeviceUid() = 0;
    // The master volume as a linear gain (0 to 1). type is the engine's volume
    // component: 1 is the master volume the program sets; 2 the fade level;
    // 0 both at once. Reports 21.
    virtual void SetVolume(double linear, vell_audio::VolumeType type) = 0;
    virtual void SetVolume(double linear) = 0;
    // The same with the type as a number (the program passes 1).
    void SetVolume(double linear, int type) { SetVolume(linear, static_cast<vell_audio::VolumeType>(type)); }
    virtual double GetVolume() = 0;
    // Output paths of the show, by path id. A change goes into the edit log
    // first; when the log refuses it (read-only) the error is thrown and the map
    // stays as it was.
    virtual const std::map<std::string, CL::OutputPath>& GetOutputPathMap() = 0;
    virtual void onAddOutputhPath(const CL::OutputPath& path) = 0;
    virtual void onRemoveOutputhPath(const CL::OutputPath& path) = 0;

    // ---- OSC ------------------------------------------------------------
    // The port the program listens on (passed to the OSC sender's SetPort as
    // its fallback), and whether OSC input runs (no effect on outgoing events).
    virtual void SetOscControlDefaultPort(unsigned short port) = 0;
    virtual void DoOscProcessing(bool on) = 0;

    // ---- MIDI -----------------------------------------------------------
    // The inputs (index = input number); whether one is open and which.
    virtual std::vector<MidiEndPoint> GetMidiSources() = 0;
    virtual bool HasMidiSource() = 0;
    virtual unsigned char GetConnectedSourceIndex() = 0;
    // Opens input number index (closing the open one). Throws
    // std::out_of_range for a bad index, std::runtime_error when it cannot open.
    virtual void SetMidiSource(int index) = 0;
    // Command id to command name (midi_commands::CommandId).
    virtual std::map<unsigned char, std::string> GetCommandNames() = 0;
    virtual std::map<unsigned char, midi_commands::LearnedCommand> GetLearnedCommands() = 0;
    virtual bool IsMidiCommandLearning(unsigned char commandId) = 0;
    // Status values a command may use, in display order (Note Off, Note On,
    // Control Change, Program Change).
    virtual std::vector<int> GetAllowedCommandStatuses() = 0;
    // Learn mode for the command: the next channel message of an allowed status
    // from the open input becomes its message (reports 16). Learning another
    // command, or 30 s without a message, cancels it (reports 17).
    virtual void LearnMidiCommand(unsigned char commandId) = 0;
    // Sets the command's message; a status outside the allowed ones, a channel
    // above 15 or a note above 127 throws std::invalid_argument.
    virtual void SetMidiCommand(unsigned char commandId, unsigned char status, unsigned char channel,
                                unsigned char note) = 0;
};
