/*
 * Edits the log of a show, with undo and redo. SelectSongLogForEditing picks the song that later
 * event edits act on; such an edit refuses a read-only log, changes the SongLog and hands an
 * Action to Record_, and new or changed events pass Validate_ first. Undo and Redo move Actions
 * between undo_ and redo_ and let Apply_ replay them. Attacca and output paths go straight into
 * the log and mark it modified, without an undo step. SaveChangelog writes a copy and clears the
 * mark only once the file is written.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "cl/editor.h"
#include "cl/events.h"
#include "codes/edit_names.h"
#include "kit/path.h"
#include "vell/file_helpers.h"
#include "vell/show_data.h"

namespace CL {
namespace {

using Refusal = EditorError::Refusal;

// These words go into the messages of EditorError; the shorter ones for event ids come from
// IdKind, which falls back to this function.
std::string KindName(unsigned char code) {
    switch (code) {
    case '@': return "vamp";
    case 'A': return "repeat";
    case 'B': return "cut";
    case 'C': return "transposition";
    case 'D': return "tempo scale";
    case 'E': return "marker";
    case 'L': return "click change";
    case 'M': return "skip";
    case 'N': return "caesura";
    case 'S': return "OSC event";
    case 'Q':
    case 'R': return "sound effect";
    default: return "event";
    }
}

// Changing a word here affects only ids suggested from then on, since ids are stored in the log as
// text.
std::string IdKind(unsigned char code) {
    switch (code) {
    case 'C': return "transpose";
    case 'D': return "tempo";
    case 'L': return "click";
    case 'S': return "osc";
    case 'Q':
    case 'R': return "sfx";
    default: return KindName(code);
    }
}

// Copies the event so that the log never shares it with the caller, and clears the end of a point
// event, which has no meaning there.
std::shared_ptr<cmn::VellEvent> Normalised(const cmn::VellEvent& event) {
    auto copy = CopyVellEvent(event);
    if (!cmn::IsRangeCode(copy->code())) copy->set_end(0);
    return copy;
}

// True only when each range has a part outside the other. 0 to 480 crosses 240 to 960; it does not
// cross 480 to 960, which only touches it, nor 0 to 960, which contains it.
bool Cross(const cmn::VellEvent& a, const cmn::VellEvent& b) {
    return (a.start() < b.start() && b.start() < a.end() && a.end() < b.end()) ||
           (b.start() < a.start() && a.start() < b.end() && b.end() < a.end());
}

}  // namespace

// The set gives each code once, in ascending order. A change of networks counts as 'S', because
// OSC events refer to networks by id. A changed event adds its code from before and after.
std::vector<int> GetAffectedCodes(const std::list<HistoryItem>& items) {
    std::set<int> codes;
    for (const HistoryItem& item : items) {
        if (item.kind == HistoryItem::Kind::NetworksChanged) codes.insert('S');
        if (item.before) codes.insert(item.before->code());
        if (item.after) codes.insert(item.after->code());
    }
    return std::vector<int>(codes.begin(), codes.end());
}

// One step of undo. The network lists are kept whole and are used only by an item of kind
// NetworksChanged, as a HistoryItem has no room for them.
struct Editor::Action {
    std::list<HistoryItem> items;
    std::vector<NetworkPath> networksBefore;
    std::vector<NetworkPath> networksAfter;
};

Editor::Editor(std::shared_ptr<const vell::ShowData> show, ChangeLog log) : show_(std::move(show)), log_(std::move(log)) {}
Editor::~Editor() = default;

// Null both without a show and for a song the show does not have. Callers that must tell the two
// apart test show_ themselves.
const vell::ShowSong* Editor::SongInShow_(const std::string& songNumber) const {
    return show_ ? show_->FindSong(songNumber) : nullptr;
}

std::string Editor::BarText_(const std::string& songNumber, unsigned int tick) const {
    const vell::ShowSong* song = SongInShow_(songNumber);
    if (!song || song->barsBeats.empty()) return "tick " + std::to_string(tick);
    const auto& records = song->barsBeats;
    // Finds the first record after the tick; the one before it is the last at or before the tick.
    // This needs records sorted by tick. With records at 0, 480 and 960, tick 500 finds 960, steps
    // back to 480 and adds " + 20 ticks".
    auto it = std::upper_bound(records.begin(), records.end(), tick,
                               [](unsigned int t, const TL::BarsBeats& r) { return t < r.tick; });
    if (it == records.begin()) return "tick " + std::to_string(tick);
    --it;
    std::string text = "bar " + it->bar_number() + " beat " + std::to_string(it->beat);
    if (it->tick != tick) text += " + " + std::to_string(tick - it->tick) + " ticks";
    return text;
}

// Each method that edits calls this before it changes anything. A log of a newer format is saved
// from its preserved text, so an edit let through here would be missing from the file.
void Editor::ThrowIfReadOnly_() const {
    if (log_.IsReadOnly())
        throw EditorError(Refusal::ReadOnlyLog,
                          "This edit log was written by a newer version of the program and can only be read.");
}

void Editor::SelectSongLogForEditing(const std::string& songNumber) {
    // Without a show there is nothing to check against, and any song number is accepted.
    if (show_ && !SongInShow_(songNumber))
        throw EditorError(Refusal::UnknownSong, "Song \"" + songNumber + "\" is not part of this show.");
    selectedSong_ = songNumber;
}

// Returns one shared empty log for a song without edits, so that looking at a song does not add an
// entry for it.
const SongLog& Editor::GetSongLog(const std::string& songNumber) const {
    static const SongLog empty;
    const SongLog* log = log_.FindSongLog(songNumber);
    return log ? *log : empty;
}

SongLog& Editor::SelectedLog_() {
    if (selectedSong_.empty())
        throw EditorError(Refusal::NoSongSelected, "No song is selected for editing.");
    return log_.SongLogFor(selectedSong_);
}

// Throws on the first rule broken, so the order decides which refusal the user sees. `replacing`
// is the stored event that `e` will take the place of, or null for a new one. Without a show, the
// limits of the song are not checked.
void Editor::Validate_(const std::string& songNumber, const cmn::VellEvent& e, const cmn::VellEvent* replacing) const {
    const unsigned char code = e.code();
    if (!cmn::IsKnownCode(code))
        throw EditorError(Refusal::UnknownEventCode,
                          "Events of code " + std::to_string(static_cast<unsigned>(code)) + " are not known.");
    const bool range = cmn::IsRangeCode(code);
    if (range && e.start() >= e.end())
        throw EditorError(Refusal::RangeStartNotBeforeEnd,
                          "The " + KindName(code) + " must start before it ends (start " + BarText_(songNumber, e.start()) +
                              ", end " + BarText_(songNumber, e.end()) + ").");
    if (show_) {
        const vell::ShowSong* song = SongInShow_(songNumber);
        if (!song) throw EditorError(Refusal::UnknownSong, "Song \"" + songNumber + "\" is not part of this show.");
        // A range is judged by its end and a point event by its start, since its end is 0. Ending
        // exactly on lengthTicks is allowed.
        const unsigned int last = range ? e.end() : e.start();
        if (last > song->lengthTicks)
            throw EditorError(Refusal::TickOutsideSong, "The " + KindName(code) + " reaches past the end of song \"" +
                                                            songNumber + "\" (tick " + std::to_string(last) + " of " +
                                                            std::to_string(song->lengthTicks) + ").");
        if (e.start() < song->firstPlayableTick)
            throw EditorError(Refusal::TickBeforeFirstPlayableTick,
                              "The " + KindName(code) + " starts before the first playable point of song \"" + songNumber +
                                  "\" (" + BarText_(songNumber, song->firstPlayableTick) + ").");
    }
    // Jump ranges of whatever kind must lie apart or one inside the other.
    if (cmn::IsJumpCode(code)) {
        const SongLog* log = log_.FindSongLog(songNumber);
        if (log) {
            for (const auto& other : log->Events()) {
                // Skips the event being replaced, by address. Otherwise moving a repeat from 0 to
                // 960 to 480 to 1440 would be refused for crossing its own old place.
                if (other.get() == replacing || !cmn::IsJumpCode(other->code())) continue;
                if (Cross(e, *other))
                    throw EditorError(Refusal::CrossingJumpRanges,
                                      "The " + KindName(code) + " from " + BarText_(songNumber, e.start()) + " to " +
                                          BarText_(songNumber, e.end()) + " overlaps the " + KindName(other->code()) +
                                          " from " + BarText_(songNumber, other->start()) + " to " +
                                          BarText_(songNumber, other->end()) +
                                          " without containing it or lying inside it.");
            }
        }
    }
}

// With no song selected, the event counts as not found, so an edit or a deletion reports
// EventNotFound and not NoSongSelected.
size_t Editor::FindInSelected_(const cmn::VellEvent& event) const {
    const SongLog* log = selectedSong_.empty() ? nullptr : log_.FindSongLog(selectedSong_);
    const long index = log ? log->IndexOf(event) : -1;
    if (index < 0)
        throw EditorError(Refusal::EventNotFound, "The " + KindName(event.code()) +
                                                      " to change is not in the edit log of the selected song.");
    return static_cast<size_t>(index);
}

// A new edit makes the undone steps useless: their positions and events belong to a log that no
// longer exists, so redo_ is emptied.
void Editor::Record_(Action action) {
    undo_.push_back(std::move(action));
    redo_.clear();
    modified_ = true;
}

const cmn::VellEvent& Editor::AddEvent(const cmn::VellEvent& event) {
    ThrowIfReadOnly_();
    // This may create the song's log before the event has been validated. A refused event can
    // therefore leave an empty log behind, which saving leaves out.
    SongLog& log = SelectedLog_();
    auto stored = Normalised(event);
    Validate_(selectedSong_, *stored, nullptr);
    // The size before the append is the position the new event gets, and Redo inserts it there
    // again.
    const size_t index = log.size();
    const cmn::VellEvent& result = log.Append(stored);
    Action action;
    // The history holds the same object as the log, which lets Apply_ find it by address.
    action.items.push_back({HistoryItem::Kind::EventAdded, selectedSong_, nullptr, stored, index});
    Record_(std::move(action));
    return result;
}

// The common end of the Edit methods: each passes the event to change and an altered copy. The
// stored event is looked up first, so `original` need not be the stored object itself. The result
// refers to the event now in the log.
const cmn::VellEvent& Editor::Replace_(const cmn::VellEvent& original, std::shared_ptr<cmn::VellEvent> changed) {
    ThrowIfReadOnly_();
    const size_t index = FindInSelected_(original);
    SongLog& log = SelectedLog_();
    // This pointer keeps the old event alive after ReplaceAt, both for Undo and because `original`
    // may refer to it.
    std::shared_ptr<cmn::VellEvent> before = log.Events()[index];
    if (!cmn::IsRangeCode(changed->code())) changed->set_end(0);
    // Undo must never take back a step nobody can see.
    if (*changed == *before) return *before;
    Validate_(selectedSong_, *changed, before.get());
    const cmn::VellEvent& result = log.ReplaceAt(index, changed);
    Action action;
    action.items.push_back({HistoryItem::Kind::EventChanged, selectedSong_, before, changed, index});
    Record_(std::move(action));
    return result;
}

// For an event from 480 to 960 with start 240 and end 1200, adjustLeft alone gives 240 to 960 and
// adjustRight alone 480 to 1200. Both flags or neither give 240 to 1200.
const cmn::VellEvent& Editor::EditEventStartEndValues(const cmn::VellEvent& event, const unsigned int& start,
                                                      const unsigned int& end, bool adjustLeft, bool adjustRight) {
    auto changed = CopyVellEvent(event);
    // A one-edge drag keeps the other edge where it was.
    changed->set_start(adjustRight && !adjustLeft ? event.start() : start);
    changed->set_end(adjustLeft && !adjustRight ? event.end() : end);
    return Replace_(event, changed);
}

const cmn::VellEvent& Editor::EditEventStringValue(const cmn::VellEvent& event, const std::string& value) {
    auto changed = CopyVellEvent(event);
    changed->set_value(value);
    return Replace_(event, changed);
}

const cmn::VellEvent& Editor::EditEventIntValue(const cmn::VellEvent& event, const int& value) {
    auto changed = CopyVellEvent(event);
    changed->set_int_value(value);
    return Replace_(event, changed);
}

const cmn::VellEvent& Editor::EditEventFloatValue(const cmn::VellEvent& event, const double& value) {
    auto changed = CopyVellEvent(event);
    // Narrowed before Replace_ compares old and new, so entering the number the event already
    // holds adds no undo step.
    changed->set_float_value(static_cast<float>(value));
    return Replace_(event, changed);
}

const cmn::VellEvent& Editor::EditEventOscPropertyValues(const cmn::VellEvent& event, const OscProperties& properties) {
    auto changed = CopyVellEvent(event);
    changed->set_osc_properties(properties);
    return Replace_(event, changed);
}

const cmn::VellEvent& Editor::EditEventSFXPropertyValues(const cmn::VellEvent& event, const SfxProperties& properties) {
    auto changed = CopyVellEvent(event);
    changed->set_sfx_properties(properties);
    return Replace_(event, changed);
}

const cmn::VellEvent& Editor::EditEventId(const cmn::VellEvent& event, const std::string& eventId) {
    auto changed = CopyVellEvent(event);
    changed->SetEventId(eventId);
    return Replace_(event, changed);
}

void Editor::DeleteEvent(const cmn::VellEvent& event) {
    ThrowIfReadOnly_();
    const cmn::VellEvent copy = event;  // the argument may be the stored event itself
    const size_t index = FindInSelected_(copy);
    SongLog& log = SelectedLog_();
    // The removed event moves into the history, and with its index Undo can put the same object
    // back in its old place.
    std::shared_ptr<cmn::VellEvent> removed = log.RemoveAt(index);
    Action action;
    action.items.push_back({HistoryItem::Kind::EventDeleted, selectedSong_, removed, nullptr, index});
    Record_(std::move(action));
}

void Editor::UpdateNetworks(const std::vector<NetworkPath>& networks) {
    ThrowIfReadOnly_();
    Action action;
    action.networksBefore = log_.networks;
    action.networksAfter = networks;
    action.items.push_back({HistoryItem::Kind::NetworksChanged, std::string(), nullptr, nullptr, 0});
    log_.networks = networks;
    Record_(std::move(action));
}

// Replays one step on the log: `forward` is true for Redo and false for Undo. It does not touch
// the stacks or modified_, which are left to the callers.
void Editor::Apply_(const Action& action, bool forward) {
    // Looks for the very object first, because a log may hold two equal events and the wrong one
    // could be taken. Comparison by value is only the fallback.
    auto locate = [&](SongLog& log, const std::shared_ptr<const cmn::VellEvent>& wanted) -> long {
        for (size_t i = 0; i < log.size(); ++i)
            if (log.Events()[i].get() == wanted.get()) return static_cast<long>(i);
        return log.IndexOf(*wanted);
    };
    auto apply = [&](const HistoryItem& item) {
        if (item.kind == HistoryItem::Kind::NetworksChanged) {
            log_.networks = forward ? action.networksAfter : action.networksBefore;
            return;
        }
        SongLog& log = log_.SongLogFor(item.songNumber);
        // An addition is inserted going forward and a deletion going back; the other two cases
        // remove. For the undo of a deletion, both sides are false, so the result is true.
        // EventChanged is handled before this value is used.
        const bool insert = (item.kind == HistoryItem::Kind::EventAdded) == forward;
        if (item.kind == HistoryItem::Kind::EventChanged) {
            const auto& from = forward ? item.before : item.after;
            const auto& to = forward ? item.after : item.before;
            const long at = locate(log, from);
            if (at >= 0) log.ReplaceAt(static_cast<size_t>(at), std::const_pointer_cast<cmn::VellEvent>(to));
        } else if (insert) {
            // An added event has only `after` and a deleted one only `before`, so this picks the
            // one that is set.
            const auto& event = item.after ? item.after : item.before;
            log.InsertAt(item.index, std::const_pointer_cast<cmn::VellEvent>(event));
        } else {
            const auto& event = item.after ? item.after : item.before;
            const long at = locate(log, event);
            if (at >= 0) log.RemoveAt(static_cast<size_t>(at));
        }
    };
    if (forward) {
        for (const HistoryItem& item : action.items) apply(item);
    } else {
        // Undo goes through the items backwards, because a later item's index counts on the
        // earlier ones being in place.
        for (auto it = action.items.rbegin(); it != action.items.rend(); ++it) apply(*it);
    }
}

bool Editor::CanUndo() const { return !undo_.empty(); }
bool Editor::CanRedo() const { return !redo_.empty(); }

// Returns the items of the step taken back, or an empty list when there is none. The log counts as
// modified even when this brings back the state last saved.
std::list<HistoryItem> Editor::Undo() {
    if (undo_.empty()) return {};
    Action action = std::move(undo_.back());
    undo_.pop_back();
    Apply_(action, false);
    std::list<HistoryItem> items = action.items;
    redo_.push_back(std::move(action));
    modified_ = true;
    return items;
}

std::list<HistoryItem> Editor::Redo() {
    if (redo_.empty()) return {};
    Action action = std::move(redo_.back());
    redo_.pop_back();
    Apply_(action, true);
    std::list<HistoryItem> items = action.items;
    // Pushed directly and not through Record_, which would throw away the steps still waiting in
    // redo_.
    undo_.push_back(std::move(action));
    modified_ = true;
    return items;
}

// Gives the codes of the step that Undo would take back next. Unlike Undo, it throws when there is
// none.
std::vector<int> Editor::GetEditedCodes() const {
    if (undo_.empty()) throw EditorHistoryNoActionError("The edit history is empty.");
    return GetAffectedCodes(undo_.back().items);
}

// Builds "<song>-<bar>-<kind>": a 'D' event in bar 34 of song 12 gets "12-34-tempo", or
// "12-34-tempo-2" when that is taken. Ids in use are gathered from all songs, because
// GetEventsByEventId looks them up across the whole log.
std::string Editor::GetSuggestedEventIdAtTick(unsigned int tick, unsigned char code) const {
    std::string bar;
    if (const vell::ShowSong* song = SongInShow_(selectedSong_)) {
        const auto& records = song->barsBeats;
        auto it = std::upper_bound(records.begin(), records.end(), tick,
                                   [](unsigned int t, const TL::BarsBeats& r) { return t < r.tick; });
        if (it != records.begin()) bar = std::prev(it)->bar_number();
    }
    // Without a song of the show, or before its first bar record, the tick stands in for the bar,
    // such as "t960".
    if (bar.empty()) bar = "t" + std::to_string(tick);
    std::string kind = IdKind(code);
    std::replace(kind.begin(), kind.end(), ' ', '_');
    const std::string base = (selectedSong_.empty() ? std::string("song") : selectedSong_) + "-" + bar + "-" + kind;
    std::set<std::string> used;
    for (const auto& [number, log] : log_.songs)
        for (const auto& event : log.Events())
            if (!event->EventId().empty()) used.insert(event->EventId());
    if (!used.count(base)) return base;
    for (int n = 2;; ++n) {
        const std::string candidate = base + "-" + std::to_string(n);
        if (!used.count(candidate)) return candidate;
    }
}

// When two events share an id, the first one met keeps it. The pointers lead into the log, so
// fetch the map again after an edit.
std::map<std::string, const cmn::VellEvent*> Editor::GetEventsByEventId() const {
    std::map<std::string, const cmn::VellEvent*> byId;
    for (const auto& [number, log] : log_.songs)
        for (const auto& event : log.Events())
            if (!event->EventId().empty()) byId.emplace(event->EventId(), event.get());
    return byId;
}

// Gives the tick of the last bar or beat record at or before `tick`. 0 also stands for an unknown
// song and for a tick before the first record.
unsigned int Editor::GetBarBeatFloorTick(const std::string& songNumber, unsigned int tick) const {
    const vell::ShowSong* song = SongInShow_(songNumber);
    if (!song) return 0;
    const auto& records = song->barsBeats;
    auto it = std::upper_bound(records.begin(), records.end(), tick,
                               [](unsigned int t, const TL::BarsBeats& r) { return t < r.tick; });
    return it == records.begin() ? 0 : std::prev(it)->tick;
}

// With records at 0 and 480, tick 500 gives 480 and tick 480 gives 0. Tick 300 gives 0 as well, as
// its floor is 0.
unsigned int Editor::GetLowerBarBeatTickOrZeroIfExact(const std::string& songNumber, unsigned int tick) const {
    const unsigned int floor = GetBarBeatFloorTick(songNumber, tick);
    return floor == tick ? 0 : floor;
}

// A value set in the log wins, even a 0; then comes the show's own value, and 0 when the song is
// in neither.
unsigned char Editor::GetAttacca(const std::string& songNumber) const {
    if (const SongLog* log = log_.FindSongLog(songNumber); log && log->attacca) return *log->attacca;
    if (const vell::ShowSong* song = SongInShow_(songNumber)) return song->attacca;
    return 0;
}

void Editor::SetAttacca(const std::string& songNumber, unsigned char state) {
    ThrowIfReadOnly_();
    if (show_ && !SongInShow_(songNumber))
        throw EditorError(Refusal::UnknownSong, "Song \"" + songNumber + "\" is not part of this show.");
    // A state above 2 becomes 0, because Parse_ accepts only 0 to 2 and would refuse the saved log
    // otherwise.
    log_.SongLogFor(songNumber).attacca = state > 2 ? 0 : state;
    modified_ = true;
}

void Editor::SetOutputPaths(const std::vector<OutputPath>& paths) {
    ThrowIfReadOnly_();
    log_.outputPaths = paths;
    modified_ = true;
}

// Runs all its checks before it writes. An older version than the newest in the folder is refused,
// and a file that exists is rewritten only with the same content. Returns the path written.
std::string Editor::SaveChangelog(const std::string& folder, const std::string& baseName, int major, int minor) {
    if (major < 0 || major > 255)
        throw EditorError(Refusal::VersionOutOfRange, "No more major versions: version " + std::to_string(major) +
                                                          " is outside 0 to 255.");
    if (minor < 0 || minor > 255)
        throw EditorError(Refusal::NoMoreMinorVersions,
                          "No more minor versions: share to start a new major version.");
    const cmn::VELLVersion target(static_cast<uint16_t>(major), static_cast<uint16_t>(minor));
    const std::string newest = NewestLogFileName(folder);
    if (!newest.empty()) {
        const cmn::FileVersion newestVersion(VersionTextOfFileName(newest));
        // A target equal to the newest version passes here; the comparison of contents below
        // decides about it.
        if (target < newestVersion.Version())
            throw EditorError(Refusal::NoMoreMinorVersions,
                              "No more minor versions: share to start a new major version (version " +
                                  target.GetAsString() + " is older than the saved version " +
                                  newestVersion.Version().GetAsString() + ").");
    }
    const std::string path = folder + "/" + ChangeLogFileName(vell::ForceAllowed(baseName), target);
    std::error_code statusError;
    // symlink_status looks at the link itself, so a link that leads nowhere counts as taken. The
    // is_regular_file test follows links, so one to a regular file passes.
    const auto status = std::filesystem::symlink_status(path, statusError);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(path, statusError))
        throw EditorError(Refusal::SaveFailed, "The edit log could not be saved: \"" + path +
                                                   "\" is taken by something that is not a regular file.");
    // Version and time are set on a copy, so a failed save leaves those of log_ unchanged.
    ChangeLog toWrite = log_;
    toWrite.version = target;
    toWrite.update_time = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    if (vell::FileExists(path)) {
        // Only a file that already holds exactly this log may be written again.
        bool same = false;
        try {
            const ChangeLog existing(path);
            ChangeLog probe = toWrite;
            // The time differs from save to save, so the probe takes over the old one and only
            // real differences count.
            probe.update_time = existing.update_time;
            same = probe.SaveToVector() == existing.SaveToVector();
        } catch (const std::exception&) {
            // A file that cannot be read as a log counts as different, so it is kept and the save
            // is refused.
            same = false;
        }
        if (!same)
            throw EditorError(Refusal::NoMoreMinorVersions,
                              "No more minor versions: share to start a new major version (version " +
                                  target.GetAsString() + " is already saved with other edits).");
    }
    try {
        vell::MakeDirectoryIfNeeded(folder);
        toWrite.SaveToFile(path);
    } catch (const std::exception& error) {
        throw EditorError(Refusal::SaveFailed, std::string("The edit log could not be saved: ") + error.what());
    }
    log_.version = toWrite.version;
    log_.update_time = toWrite.update_time;
    modified_ = false;
    return path;
}

}  // namespace CL
