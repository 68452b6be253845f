// Songs, bars and beats, pages, the edit log and the show's settings.
#include <algorithm>
#include <filesystem>
#include <set>

#include "player_core.h"

namespace vell::player {

namespace fs = std::filesystem;
using CommandLock = std::lock_guard<std::recursive_mutex>;

namespace {

// The click grid: inside a click range each bar is split into the range's
// clicks per bar, evenly between bar starts; elsewhere the song's own beats.
std::vector<TL::BarsBeats> ClickGrid(const vell::ShowSong& song, const std::vector<ClickRange>& clicks)
{
    if (clicks.empty())
        return song.barsBeats;
    std::vector<TL::BarsBeats> grid;
    const auto& records = song.barsBeats;
    // A range holds its start tick but not its end tick, so ranges that touch do not both claim a
    // bar. Where ranges overlap, the last one in the list decides; 0 means that no range covers
    // the tick.
    auto clicksAt = [&](unsigned tick) {
        int count = 0;
        for (const auto& range : clicks)
            if (range.startTick <= tick && tick < range.endTick)
                count = range.clicksPerBar;
        return count;
    };
    for (size_t i = 0; i < records.size(); ++i) {
        const TL::BarsBeats& record = records[i];
        int count = clicksAt(record.tick);
        if (count <= 0) {
            grid.push_back(record);
            continue;
        }
        if (!record.IsBarStart())
            continue;  // replaced by the clicks of its bar
        // The bar runs up to the next bar start, whatever beats lie between; the last bar runs to
        // the end of the song.
        size_t next = i + 1;
        while (next < records.size() && !records[next].IsBarStart())
            ++next;
        unsigned barEnd = next < records.size() ? records[next].tick : song.lengthTicks;
        // The ticks are unsigned, so an end that is not past the start must become 0 here instead
        // of wrapping to a huge length.
        unsigned length = barEnd > record.tick ? barEnd - record.tick : 0;
        // Each click is placed from the bar start rather than from the click before, so rounding
        // does not add up. A bar at tick 960, 1000 ticks long with 3 clicks, gets 960, 1293 and
        // 1626, numbered as beats 1 to 3 of that bar.
        for (int k = 0; k < count; ++k)
            grid.emplace_back(record.tick + unsigned(double(length) * k / count), record.bar_number(), unsigned(k + 1));
    }
    // FloorRecord searches the grid by halves and needs it in tick order. The sort is stable and
    // unique keeps the first of equal ticks, so when clicks fall together, as in a bar shorter
    // than its click count, the earliest one pushed remains.
    std::stable_sort(grid.begin(), grid.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
    grid.erase(std::unique(grid.begin(), grid.end(), [](const auto& a, const auto& b) { return a.tick == b.tick; }),
               grid.end());
    return grid;
}

// Finds the last record at or before the tick by stepping back one from the first record after it.
// The records must be sorted by tick. The result is null when there are none or the tick lies
// before the first, and it points into the vector passed in, so it must not outlive that vector.
const TL::BarsBeats* FloorRecord(const std::vector<TL::BarsBeats>& records, unsigned tick)
{
    auto it = std::upper_bound(records.begin(), records.end(), tick,
                               [](unsigned t, const TL::BarsBeats& r) { return t < r.tick; });
    return it == records.begin() ? nullptr : &*(it - 1);
}

}  // namespace

std::map<std::string, std::string, kit::NumericStringCompare> PlayerCore::GetSongNamesBySongNumber()
{
    CommandLock lock(commandMutex_);
    std::map<std::string, std::string, kit::NumericStringCompare> names;
    // If two songs carry the same number, the later one in show order gives the title.
    for (const auto& song : show_->songs)
        names[song.number] = song.title;
    return names;
}

unsigned int PlayerCore::GetSongStartTickIndex(const std::string& songNumber)
{
    CommandLock lock(commandMutex_);
    return SongByNumber_(songNumber).audioStartTick;
}

unsigned int PlayerCore::GetSongLength(const std::string& songNumber)
{
    CommandLock lock(commandMutex_);
    return SongByNumber_(songNumber).lengthTicks;
}

unsigned int PlayerCore::GetSongAudioStartTick(const std::string& songNumber)
{
    CommandLock lock(commandMutex_);
    return SongByNumber_(songNumber).audioStartTick;
}

unsigned int PlayerCore::GetSongAudioEndTick(const std::string& songNumber)
{
    CommandLock lock(commandMutex_);
    return SongByNumber_(songNumber).audioEndTick;
}

unsigned int PlayerCore::GetCurrentStartTickIndex()
{
    CommandLock lock(commandMutex_);
    // With no current song the answer is 0; methods that call RequireSong_ go through that check
    // instead.
    return currentIndex_ < 0 ? 0 : show_->songs[size_t(currentIndex_)].firstPlayableTick;
}

unsigned int PlayerCore::GetMinStartTickIndex()
{
    return GetCurrentStartTickIndex();
}

TL::TimelineSequence<TL::BarsBeats> PlayerCore::GetBarsBeats(const std::string& songNumber)
{
    return GetBarsBeats(songNumber, true);
}

// With bars set, the song's own bar and beat records come back unchanged; without it, the click
// grid, in which click ranges replace the beats of their bars.
TL::TimelineSequence<TL::BarsBeats> PlayerCore::GetBarsBeats(const std::string& songNumber, bool bars)
{
    CommandLock lock(commandMutex_);
    const auto& song = SongByNumber_(songNumber);
    if (bars)
        return TL::TimelineSequence<TL::BarsBeats>(song.barsBeats);
    // The plan is built just for its click ranges and dropped on return. It reads the editor's
    // song log at the time of the call, so the grid follows the edits held there.
    auto plan = SongPlan::Build(song, &editor_->GetSongLog(song.number), show_->sampleRate, 0);
    return TL::TimelineSequence<TL::BarsBeats>(ClickGrid(song, plan->clicks));
}

TL::BarsBeats PlayerCore::GetBarBeatByTick(unsigned int tick)
{
    return GetBarBeatByTick(tick, true, true);
}

// Looks the tick up in the current song, in the same two grids as GetBarsBeats. With floor set it
// gives the record at or before the tick, otherwise the nearer of the two neighbours. It returns a
// copy, because the grid searched is local to the call.
TL::BarsBeats PlayerCore::GetBarBeatByTick(unsigned int tick, bool bars, bool floor)
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    const auto& song = show_->songs[size_t(currentIndex_)];
    std::vector<TL::BarsBeats> grid =
        bars ? song.barsBeats
             : ClickGrid(song, SongPlan::Build(song, &editor_->GetSongLog(song.number), show_->sampleRate, 0)->clicks);
    // A song without records still gets an answer: the tick asked for, with a blank bar label and
    // beat 0.
    if (grid.empty())
        return TL::BarsBeats(tick, "", 0);
    const TL::BarsBeats* at = FloorRecord(grid, tick);
    // Before the first record there is nothing to round down to, so the first record is given even
    // though it lies after the tick.
    if (at == nullptr)
        return grid.front();
    if (!floor) {
        size_t i = size_t(at - grid.data());
        // The record after the floor record lies past the tick, so the unsigned subtraction cannot
        // wrap. A tie goes to the earlier record: with records at 0 and 480, tick 240 gives 0 and
        // tick 241 gives 480.
        if (i + 1 < grid.size() && grid[i + 1].tick - tick < tick - at->tick)
            return grid[i + 1];
    }
    return *at;
}

TL::BarsBeats PlayerCore::GetBarBeatLeftByTick(unsigned int tick)
{
    return GetBarBeatByTick(tick, true, true);
}

std::string PlayerCore::GetBarString(unsigned int tick)
{
    return GetBarString(std::string(), tick);
}

std::string PlayerCore::GetBarString(const std::string& songNumber, unsigned int tick)
{
    CommandLock lock(commandMutex_);
    const auto& song = SongByNumber_(songNumber);
    const TL::BarsBeats* at = FloorRecord(song.barsBeats, tick);
    // An asterisk stands for the bar when the tick lies before the first record or the song has no
    // records.
    return at == nullptr ? std::string("*") : at->bar_number();
}

unsigned int PlayerCore::GetAvailableShiftAfterBarBeat(unsigned int tick, bool bars)
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    const auto& song = show_->songs[size_t(currentIndex_)];
    const auto& records = song.barsBeats;
    auto it = std::upper_bound(records.begin(), records.end(), tick,
                               [](unsigned t, const TL::BarsBeats& r) { return t < r.tick; });
    // After the last record, the end of the song is the limit.
    unsigned next = it == records.end() ? song.lengthTicks : it->tick;
    // Counts the ticks one can move forward and still stay before the next record: from tick 100
    // with the next record at 480 it is 379, which lands on 479. The test comes before the
    // subtraction because the values are unsigned; a record on the very next tick leaves 0.
    return next > tick + 1 ? next - tick - 1 : 0;
}

std::vector<int> PlayerCore::GetClickValues(unsigned int startTick, unsigned int endTick)
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    return AllowedClickCounts(show_->songs[size_t(currentIndex_)], startTick);
}

TL::Timeline PlayerCore::GetTimeline()
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    return show_->songs[size_t(currentIndex_)].timeline;
}

const CL::SongLog* PlayerCore::GetSongLog()
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    // The pointer leads into the editor's own log, not to a copy, and the command lock no longer
    // covers it once the call has returned.
    return &editor_->GetSongLog(show_->songs[size_t(currentIndex_)].number);
}

std::pair<std::string, unsigned int> PlayerCore::LookupPage(unsigned int page)
{
    CommandLock lock(commandMutex_);
    std::string song;
    uint32_t tick = 0;
    // A page that is not found is reported by an exception, so a returned pair holds a song and
    // tick that the lookup accepted.
    if (!show_->LookupPage(page, song, tick))
        throw std::out_of_range("The score has no page " + std::to_string(page) + ".");
    return {song, tick};
}

// Hands out pointers to the events in the editor's log, which keeps ownership: the caller must not
// delete them. GetMarkersForAllSongs gives copies instead.
std::vector<cmn::VellEvent*> PlayerCore::GetMarkers(const std::string& songNumber)
{
    CommandLock lock(commandMutex_);
    const auto& song = SongByNumber_(songNumber);
    std::vector<cmn::VellEvent*> markers;
    for (const auto* marker : editor_->GetSongLog(song.number).GetMarkers())
        markers.push_back(const_cast<cmn::VellEvent*>(marker));
    // Stable, so markers that start on the same tick keep the order they have in the log.
    std::stable_sort(markers.begin(), markers.end(), [](auto* a, auto* b) { return a->start() < b->start(); });
    return markers;
}

namespace {
std::vector<std::unique_ptr<cmn::VellEvent>> CopiesOf(const CL::SongLog& log, bool markers)
{
    std::vector<std::unique_ptr<cmn::VellEvent>> events;
    // Events with code 'E' are the markers. Comparing that test with the flag splits the log in
    // two: true picks the markers, false picks everything else, and no event falls in both.
    for (const auto& event : log.Events())
        if ((event->code() == 'E') == markers)
            events.push_back(CL::CopyVellEventUnique(*event));
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a->start() < b->start(); });
    return events;
}
}  // namespace

// The caller owns the copies, so it can keep or change them without touching the log. Markers are
// left out.
std::vector<std::unique_ptr<cmn::VellEvent>> PlayerCore::GetChangeLogPanelEvents()
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    return CopiesOf(editor_->GetSongLog(show_->songs[size_t(currentIndex_)].number), false);
}

std::map<std::string, std::vector<std::unique_ptr<cmn::VellEvent>>> PlayerCore::GetChangeLogPanelEventsForAllSongs()
{
    CommandLock lock(commandMutex_);
    std::map<std::string, std::vector<std::unique_ptr<cmn::VellEvent>>> all;
    // Each song number gets an entry, with an empty list if its log has nothing of this kind.
    for (const auto& song : show_->songs)
        all[song.number] = CopiesOf(editor_->GetSongLog(song.number), false);
    return all;
}

std::map<std::string, std::vector<std::unique_ptr<cmn::VellEvent>>> PlayerCore::GetMarkersForAllSongs()
{
    CommandLock lock(commandMutex_);
    std::map<std::string, std::vector<std::unique_ptr<cmn::VellEvent>>> all;
    for (const auto& song : show_->songs)
        all[song.number] = CopiesOf(editor_->GetSongLog(song.number), true);
    return all;
}

CL::Editor* PlayerCore::GetChangeLogEditor()
{
    CommandLock lock(commandMutex_);
    RequireOpen_();
    // The player keeps ownership of the editor; the caller borrows it.
    return editor_.get();
}

std::string PlayerCore::SaveChangelog(int major, int minor)
{
    CommandLock lock(commandMutex_);
    RequireOpen_();
    std::string base = show_->showName.empty() ? std::string("EventLog") : show_->showName;
    // The base name is taken from the log in use, up to its last dash, so a new save continues the
    // same family of files: "My-Show-1.4" gives "My-Show". A name with no dash, or with its only
    // dash in front, would leave no usable base, so the show name stays, or "EventLog" if that is
    // empty.
    if (!logPath_.empty()) {
        std::string name = fs::path(logPath_).filename().string();
        size_t dash = name.rfind('-');
        if (dash != std::string::npos && dash > 0)
            base = name.substr(0, dash);
    }
    std::string path = editor_->SaveChangelog(showFolder_, base, major, minor);
    // Set after the save has returned, so a save that throws leaves the current log name as it
    // was.
    logPath_ = path;
    return path;
}

void PlayerCore::LoadNewChangeLog()
{
    CommandLock lock(commandMutex_);
    RequireOpen_();
    // The network list and the log are taken up before the plan is rebuilt, so that the rebuild
    // comes after both.
    networks_ = editor_->GetNetworks();
    TakeUpLog_();
    RebuildPlanKeepingPosition_();
}

std::string PlayerCore::GetChangelogFilename()
{
    CommandLock lock(commandMutex_);
    return logPath_;
}

void PlayerCore::SetChangelogFilename(const std::string& fileName)
{
    CommandLock lock(commandMutex_);
    RequireOpen_();
    fs::path path(fileName);
    // Of a relative name only the last part is kept, so "old/a.log" means "a.log" in the show
    // folder. An absolute path goes unchanged to the folder check below, which compares resolved
    // paths and so sees through ".." and links, even for a file that does not exist yet.
    if (path.is_relative())
        path = fs::path(showFolder_) / path.filename();
    // A name that leaves the show folder is refused.
    if (fs::weakly_canonical(path).parent_path() != fs::weakly_canonical(fs::path(showFolder_)))
        throw std::invalid_argument("The edit log \"" + fileName + "\" is not in the show folder.");
    // Done after the folder check, so a refused name does not interrupt playback.
    if (state_ == State::Playing)
        Pause(false);
    // Must be read before OpenLog_ brings in the new editor, or the program's selection would be
    // lost.
    const std::string selected = editor_->GetSelectedSong();
    OpenLog_(path.string());
    // The new editor is handed over on the song the program had selected.
    if (!selected.empty())
        editor_->SelectSongLogForEditing(selected);
    else if (currentIndex_ >= 0)
        editor_->SelectSongLogForEditing(show_->songs[size_t(currentIndex_)].number);
    // The old plan came from the previous log, so it is built again now that the new one is open.
    RebuildPlanKeepingPosition_();
}

std::vector<CL::SkippedLog> PlayerCore::GetSkippedLogs()
{
    CommandLock lock(commandMutex_);
    return skippedLogs_;
}

std::string PlayerCore::GetLogVersion()
{
    CommandLock lock(commandMutex_);
    return editor_->GetVersion().GetAsString();
}

std::string PlayerCore::GetShowDirectory()
{
    return showFolder_;
}

std::string PlayerCore::GetModifiedClickEditLog()
{
    CommandLock lock(commandMutex_);
    // Returns an empty text when there is nothing to report, so the heading does not appear alone.
    if (findings_.clickEdits.empty())
        return {};
    std::string text = "These click edits ask for a resolution their bars cannot take; they are played with the nearest one:\n";
    for (const auto& line : findings_.clickEdits)
        text += line + "\n";
    return text;
}

std::string PlayerCore::GetTempoScaleWarnings()
{
    CommandLock lock(commandMutex_);
    std::string text;
    for (const auto& line : findings_.tempoWarnings)
        text += line + "\n";
    return text;
}

int PlayerCore::GetInvertedLoopEventCount()
{
    CommandLock lock(commandMutex_);
    return int(findings_.invertedEvents.size());
}

std::string PlayerCore::GetInvertedLoopEventDescription()
{
    CommandLock lock(commandMutex_);
    std::string text;
    for (const auto& line : findings_.invertedEvents)
        text += line + "\n";
    return text;
}

const std::vector<CL::NetworkPath>& PlayerCore::GetNetworks()
{
    CommandLock lock(commandMutex_);
    // The member is refreshed on each call because the result is a reference to it; a caller that
    // needs the list to stay as it is should take a copy.
    networks_ = editor_->GetNetworks();
    return networks_;
}

CL::NetworkPath PlayerCore::GetNetwork(const std::string& networkId)
{
    CommandLock lock(commandMutex_);
    // The first network with this id is returned; an unknown id throws rather than giving an empty
    // entry.
    for (const auto& network : editor_->GetNetworks())
        if (network.NetworkId() == networkId)
            return network;
    throw std::invalid_argument("The show has no OSC destination \"" + networkId + "\".");
}

const std::map<std::string, CL::OutputPath>& PlayerCore::GetOutputPathMap()
{
    CommandLock lock(commandMutex_);
    return outputPaths_;
}

void PlayerCore::onAddOutputhPath(const CL::OutputPath& path)
{
    CommandLock lock(commandMutex_);
    // The edit log takes the change first: on a read-only log it refuses, and
    // the map must not then hold a path the log does not.
    auto changed = outputPaths_;
    // A path whose id is already in the map replaces the old one.
    changed[path.GetId()] = path;
    SetOutputPathsInLog_(changed);
    outputPaths_ = std::move(changed);
}

void PlayerCore::onRemoveOutputhPath(const CL::OutputPath& path)
{
    CommandLock lock(commandMutex_);
    auto changed = outputPaths_;
    // Works on a copy, in the same order as onAddOutputhPath: if the log throws, the player's map
    // is still whole. Removing an unknown id changes nothing in the map, but the list is written
    // to the log all the same.
    changed.erase(path.GetId());
    SetOutputPathsInLog_(changed);
    outputPaths_ = std::move(changed);
}

void PlayerCore::SetOutputPathsInLog_(const std::map<std::string, CL::OutputPath>& paths)
{
    // The log takes a plain list; it comes out in id order because the map is sorted by id.
    std::vector<CL::OutputPath> list;
    list.reserve(paths.size());
    for (const auto& [id, p] : paths)
        list.push_back(p);
    editor_->SetOutputPaths(list);
}

void PlayerCore::SetOscControlDefaultPort(unsigned short port)
{
    CommandLock lock(commandMutex_);
    // The port is remembered even when there is no sender yet; a sender that exists is told at
    // once.
    oscPort_ = port;
    if (oscSender_)
        oscSender_->SetPort(port);
}

void PlayerCore::DoOscProcessing(bool on)
{
    CommandLock lock(commandMutex_);
    oscProcessing_ = on;
}

bool PlayerCore::SeekToBar(std::string bar)
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    // Labels are compared as text, so "07" does not find bar "7". If a label occurs more than
    // once, the first in the song wins; if it does not occur, the playhead stays put and the
    // result is false.
    for (const auto& record : show_->songs[size_t(currentIndex_)].barsBeats)
        if (record.IsBarStart() && record.bar_number() == bar) {
            Seek(record.tick);
            return true;
        }
    return false;
}

void PlayerCore::SeekRight()
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    unsigned tick = GetTickIndex();
    std::shared_ptr<const ReportData> data;
    {
        // Holds the report lock just long enough to copy the pointer. The data behind it is const
        // and the copy keeps it alive, so the loop can read it, and seek, without that lock.
        std::lock_guard<std::mutex> guard(reportMutex_);
        data = reportData_;
    }
    // Takes the first marker listed after the playhead, which is the nearest one as long as the
    // markers are in tick order. Past the last marker nothing happens.
    for (const auto& [markerTick, text] : data->markers)
        if (markerTick > tick) {
            Seek(markerTick);
            return;
        }
}

void PlayerCore::SeekLeft()
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    unsigned tick = GetTickIndex();
    // A grace of one beat, so that a press just after a marker walks back past it.
    const auto& song = show_->songs[size_t(currentIndex_)];
    unsigned grace = song.ticksPerQuarter;
    std::shared_ptr<const ReportData> data;
    {
        std::lock_guard<std::mutex> guard(reportMutex_);
        data = reportData_;
    }
    // Signed and wider than a tick, so -1 can mean "none found" while tick 0 remains a valid
    // target.
    long long target = -1;
    // The last match wins, so the markers must be in tick order. With 480 ticks per quarter and
    // markers at 0 and 1920, a press at tick 2100 goes to 0 while playing, since 1920 + 480 is
    // past 2100, but to 1920 when not playing, where the grace does not apply.
    for (const auto& [markerTick, text] : data->markers)
        if (markerTick + grace <= tick || (state_ != State::Playing && markerTick < tick))
            target = markerTick;
    // With no marker to go back to, the playhead goes to the song's first playable tick.
    Seek(target < 0 ? song.firstPlayableTick : unsigned(target));
}

void PlayerCore::SeekToNextMeasure()
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    unsigned tick = GetTickIndex();
    // The comparison is strict, so a playhead standing on a bar start moves on to the next one. In
    // the last bar there is no match and no seek.
    for (const auto& record : show_->songs[size_t(currentIndex_)].barsBeats)
        if (record.IsBarStart() && record.tick > tick) {
            Seek(record.tick);
            return;
        }
}

void PlayerCore::SeekToPreviousMeasure()
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    unsigned tick = GetTickIndex();
    const auto& song = show_->songs[size_t(currentIndex_)];
    // While playing, a bar must have begun at least a quarter ago to count, so repeated presses
    // can walk back. Otherwise 1 means strictly before the playhead. With 480 ticks per quarter
    // and bars at 1920 and 3840, tick 4000 leads to 1920 while playing and to 3840 when stopped.
    unsigned grace = state_ == State::Playing ? song.ticksPerQuarter : 1;
    long long target = -1;
    for (const auto& record : song.barsBeats)
        if (record.IsBarStart() && record.tick + grace <= tick)
            target = record.tick;
    // Before the first bar that qualifies, the song's first playable tick is the target.
    Seek(target < 0 ? song.firstPlayableTick : unsigned(target));
}

}  // namespace vell::player

#include "midi_control.h"

namespace vell::player {

// The MIDI object may be absent; this query then answers with an empty list instead of throwing.
std::vector<MidiEndPoint> PlayerCore::GetMidiSources() { CommandLock lock(commandMutex_); return midi_ ? midi_->GetMidiSources() : std::vector<MidiEndPoint>{}; }
bool PlayerCore::HasMidiSource() { CommandLock lock(commandMutex_); return midi_ && midi_->HasMidiSource(); }
unsigned char PlayerCore::GetConnectedSourceIndex() { CommandLock lock(commandMutex_); return midi_ ? midi_->GetConnectedSourceIndex() : 0; }
void PlayerCore::SetMidiSource(int index)
{
    CommandLock lock(commandMutex_);
    // Unlike the queries, this does not test midi_ for null, so the check for an open show has to
    // come first.
    RequireOpen_();
    midi_->SetMidiSource(index);
}
std::map<unsigned char, std::string> PlayerCore::GetCommandNames() { CommandLock lock(commandMutex_); return midi_ ? midi_->GetCommandNames() : std::map<unsigned char, std::string>{}; }
std::map<unsigned char, midi_commands::LearnedCommand> PlayerCore::GetLearnedCommands()
{
    return midi_ ? midi_->GetLearnedCommands() : std::map<unsigned char, midi_commands::LearnedCommand>{};
}
bool PlayerCore::IsMidiCommandLearning(unsigned char commandId) { CommandLock lock(commandMutex_); return midi_ && midi_->IsMidiCommandLearning(commandId); }
std::vector<int> PlayerCore::GetAllowedCommandStatuses() { CommandLock lock(commandMutex_); return midi_ ? midi_->GetAllowedCommandStatuses() : std::vector<int>{}; }
void PlayerCore::LearnMidiCommand(unsigned char commandId)
{
    CommandLock lock(commandMutex_);
    RequireOpen_();
    midi_->LearnMidiCommand(commandId);
}
void PlayerCore::SetMidiCommand(unsigned char commandId, unsigned char status, unsigned char channel, unsigned char note)
{
    CommandLock lock(commandMutex_);
    RequireOpen_();
    midi_->SetMidiCommand(commandId, status, channel, note);
}

}  // namespace vell::player
