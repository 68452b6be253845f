#pragma once
// CL::Editor: the undoable editor of one loaded edit log.
//
// It owns a CL::ChangeLog and reads the show's data (song lengths, first
// playable ticks, bar-and-beat lists) to check every change. Every change is
// one history action that Undo/Redo take back and replay; the history items
// tell which event codes were touched (CL::GetAffectedCodes). A change that
// leaves the event as it is records nothing and marks nothing modified.
//
// Refusals: a change that the player could not play unambiguously throws
// CL::EditorError with a reason a person understands and the Refusal below;
// the log is then unchanged. Undo and redo are never refused. Point kinds
// ('E', 'N', 'S', 'Q', 'R') are stored with end 0 (an end equal to the start
// is accepted and dropped).
//
// Events handed out (references and pointers) are owned by the editor and
// stay valid until the next change, undo or redo. Not thread safe: the player
// pauses and serialises access (all calls on the GUI thread).
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cl/change_log.h"
#include "cl/records.h"
#include "cmn/vell_event.h"
#include "cmn/version.h"

namespace vell {
struct ShowData;
struct ShowSong;
}  // namespace vell

namespace CL {

class EditorError : public std::runtime_error {
public:
    enum class Refusal {
        RangeStartNotBeforeEnd,       // a range kind whose start is not before its end
        TickOutsideSong,              // a tick past the song's last tick
        TickBeforeFirstPlayableTick,  // a start before the song's first playable tick
        CrossingJumpRanges,           // two jump ranges that overlap without nesting
        UnknownSong,                  // the song is not in the show
        NoSongSelected,               // an event change before SelectSongLogForEditing
        EventNotFound,                // the event to change or delete is not in the log
        UnknownEventCode,             // a code this library does not know
        ReadOnlyLog,                  // the log needs a newer program
        VersionOutOfRange,            // a save version outside 0..255
        NoMoreMinorVersions,          // a save would wrap past 255 or overwrite another version
        SaveFailed,                   // the file could not be written
    };
    EditorError(Refusal refusal, const std::string& message) : std::runtime_error(message), refusal_(refusal) {}
    Refusal refusal() const { return refusal_; }

private:
    Refusal refusal_;
};

class EditorHistoryNoActionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One step of a history action, as Undo and Redo return it.
struct HistoryItem {
    enum class Kind { EventAdded, EventDeleted, EventChanged, NetworksChanged };
    Kind kind = Kind::EventChanged;
    std::string songNumber;
    // The event before and after the step (null where it did not exist).
    std::shared_ptr<const cmn::VellEvent> before;
    std::shared_ptr<const cmn::VellEvent> after;
    // Position in the song's log order where the step took place.
    size_t index = 0;
};

// The distinct event codes the items touched, ascending ('S' for network changes).
std::vector<int> GetAffectedCodes(const std::list<HistoryItem>& items);

class Editor {
public:
    // `show` may be null: then ticks are not checked against songs.
    Editor(std::shared_ptr<const vell::ShowData> show, ChangeLog log);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    bool ChangelogIsReadOnly() const { return log_.IsReadOnly(); }
    cmn::VELLVersion GetVersion() const { return log_.version; }
    const ChangeLog& GetChangeLog() const { return log_; }
    const vell::ShowData* GetShowData() const { return show_.get(); }

    // Songs.
    void SelectSongLogForEditing(const std::string& songNumber);
    const std::string& GetSelectedSong() const { return selectedSong_; }
    // The song's log; an empty log for a song without edits.
    const SongLog& GetSongLog(const std::string& songNumber) const;

    // Changes. Each returns the stored event and is one undoable action.
    const cmn::VellEvent& AddEvent(const cmn::VellEvent& event);
    const cmn::VellEvent& EditEventStartEndValues(const cmn::VellEvent& event, const unsigned int& start,
                                                  const unsigned int& end, bool adjustLeft = false,
                                                  bool adjustRight = false);
    const cmn::VellEvent& EditEventStringValue(const cmn::VellEvent& event, const std::string& value);
    const cmn::VellEvent& EditEventIntValue(const cmn::VellEvent& event, const int& value);
    const cmn::VellEvent& EditEventFloatValue(const cmn::VellEvent& event, const double& value);
    const cmn::VellEvent& EditEventOscPropertyValues(const cmn::VellEvent& event, const OscProperties& properties);
    const cmn::VellEvent& EditEventSFXPropertyValues(const cmn::VellEvent& event, const SfxProperties& properties);
    const cmn::VellEvent& EditEventId(const cmn::VellEvent& event, const std::string& eventId);
    void DeleteEvent(const cmn::VellEvent& event);

    // An id not used in the log: "<song>-<bar>-<kind>" with "-2", "-3"... when taken.
    std::string GetSuggestedEventIdAtTick(unsigned int tick, unsigned char code) const;

    // History.
    bool CanUndo() const;
    bool CanRedo() const;
    std::list<HistoryItem> Undo();  // empty when nothing to undo
    std::list<HistoryItem> Redo();  // empty when nothing to redo
    // Codes of the newest action; throws EditorHistoryNoActionError when the history is empty.
    std::vector<int> GetEditedCodes() const;
    // True when the log changed since it was loaded or last saved.
    bool IsModified() const { return modified_; }

    // Lookups.
    // Every event with a non-empty id, by id (the first in song order wins).
    std::map<std::string, const cmn::VellEvent*> GetEventsByEventId() const;
    std::vector<NetworkPath> GetNetworks() const { return log_.networks; }
    void UpdateNetworks(const std::vector<NetworkPath>& networks);
    // The bar or beat tick at or below `tick` in the song (0 when none).
    unsigned int GetBarBeatFloorTick(const std::string& songNumber, unsigned int tick) const;
    // That tick, or 0 when `tick` lies exactly on a bar or beat.
    unsigned int GetLowerBarBeatTickOrZeroIfExact(const std::string& songNumber, unsigned int tick) const;

    // Attacca states (not part of the undo history).
    unsigned char GetAttacca(const std::string& songNumber) const;
    void SetAttacca(const std::string& songNumber, unsigned char state);

    // Output paths kept with the log (not part of the undo history).
    void SetOutputPaths(const std::vector<OutputPath>& paths);

    // Writes the log as version major.minor into `folder` as
    // "<base>-<major>.<minor>.logdata" and returns the file's path. Refuses
    // (EditorError) a major or minor outside 0..255, a version below the
    // newest log file already in the folder, and a version whose file exists
    // with other content: "No more minor versions: share to start a new major
    // version". The version and update time of the log become the saved ones.
    std::string SaveChangelog(const std::string& folder, const std::string& baseName, int major, int minor);

private:
    struct Action;
    std::string BarText_(const std::string& songNumber, unsigned int tick) const;
    SongLog& SelectedLog_();
    const vell::ShowSong* SongInShow_(const std::string& songNumber) const;
    void Validate_(const std::string& songNumber, const cmn::VellEvent& candidate, const cmn::VellEvent* replacing) const;
    void ThrowIfReadOnly_() const;
    size_t FindInSelected_(const cmn::VellEvent& event) const;
    const cmn::VellEvent& Replace_(const cmn::VellEvent& original, std::shared_ptr<cmn::VellEvent> changed);
    void Record_(Action action);
    void Apply_(const Action& action, bool forward);

    std::shared_ptr<const vell::ShowData> show_;
    ChangeLog log_;
    std::string selectedSong_;
    std::vector<Action> undo_;
    std::vector<Action> redo_;
    bool modified_ = false;
};

}  // namespace CL
