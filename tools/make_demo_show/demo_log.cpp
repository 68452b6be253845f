/*
 * Builds the demo's edit log in one CL::Editor and saves it once at the end. WriteEditLog first
 * sets the OSC destinations, then selects one song's log at a time and adds that song's events.
 * AddEvent is given no song, so a SelectSongLogForEditing call has to come before each group. The
 * fixed edits name their bars by label, which BarTick turns into ticks, while AddLoadEdits spreads
 * its edits over a song by arithmetic.
 */
#include "demo_log.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "cl/editor.h"
#include "cl/events.h"

namespace demo {
namespace {

// Only a record on beat 1 counts, so the pickup bar "0", which starts on beat 4, throws just like
// an unknown label.
uint32_t BarTick(const vell::ShowSong& song, const std::string& label) {
    for (const TL::BarsBeats& record : song.barsBeats)
        if (record.beat == 1 && record.bar_number() == label) return record.tick;
    throw std::runtime_error("the demo has no bar " + label + " in song " + song.number);
}

void AddLoadEdits(CL::Editor& editor, const vell::ShowSong& song, int count) {
    editor.SelectSongLogForEditing(song.number);
    const uint32_t first = song.firstPlayableTick;
    // The last 100 ticks stay free, which leaves room for the offsets added below (up to 14 in
    // tickAt, 3 more for markers). The comparison also keeps the unsigned subtraction from
    // wrapping in a very short song.
    const uint32_t span = song.lengthTicks > first + 200 ? song.lengthTicks - first - 100 : 0;
    if (span == 0) return;
    // The product is taken in 64 bits so that span * i cannot overflow. With first 0, span 123740
    // and 100 edits, edit 1 lands at 1237 + 7 = 1244.
    auto tickAt = [&](int i, int of) { return first + static_cast<uint32_t>(uint64_t(span) * i / of) + (i % 3) * 7; };
    for (int i = 0; i < count; ++i) {
        const uint32_t tick = tickAt(i, count);
        const uint32_t end = std::min<uint32_t>(tick + 960, song.lengthTicks);
        const std::string id = song.number + "-load-" + std::to_string(i);
        switch (i % 5) {
            case 0: editor.AddEvent(CL::Click(tick, end, id, 4 + i % 5)); break;
            case 1: editor.AddEvent(CL::TempoScale(tick, end, id, 0.9 + (i % 4) * 0.05)); break;
            case 2: editor.AddEvent(CL::Transpose(tick, end, id, i % 7 - 3)); break;
            case 3:
                editor.AddEvent(CL::Osc(tick, id, CL::OscProperties("/load/cue " + std::to_string(i),
                                                                     "load-" + std::to_string(i % 10))));
                break;
            default: editor.AddEvent(CL::Caesura(tick, id, 500)); break;
        }
    }
    // The division rounds down, so fewer than ten edits give no marker.
    for (int m = 0; m < count / 10; ++m)
        editor.AddEvent(CL::Marker(tickAt(m, count / 10) + 3, "Load " + std::to_string(m + 1), song.number + "-mark-" + std::to_string(m)));
}

}  // namespace

std::string WriteEditLog(std::shared_ptr<const vell::ShowData> show, const std::string& folder, const std::string& baseName,
                         int editsPerSong) {
    CL::Editor editor(show, CL::ChangeLog());
    std::vector<CL::NetworkPath> networks = {CL::NetworkPath(kOscNetworkId, "Demo OSC listener", "127.0.0.1", kOscPort, 0)};
    if (editsPerSong > 0)
        for (int n = 0; n < 10; ++n)
            networks.emplace_back("load-" + std::to_string(n), "Load rig " + std::to_string(n + 1),
                                  "10.0.0." + std::to_string(n + 1), 53000 + n, n % 2);
    editor.UpdateNetworks(networks);

    // The show must contain songs "1", "2" and "5" with the bars named below.
    const vell::ShowSong& one = *show->FindSong("1");
    auto bar1 = [&](const char* label) { return BarTick(one, label); };
    editor.SelectSongLogForEditing("1");
    editor.AddEvent(CL::Osc(bar1("2"), "1-2-osc", CL::OscProperties("/demo/cue 1", kOscNetworkId)));
    // A range ends at the start of the bar after its last one. One pickup beat precedes bar 1, so
    // this vamp runs from tick 16320 to 24000.
    editor.AddEvent(CL::Vamp(bar1("5"), bar1("7"), "1-5-vamp", 2));
    editor.AddEvent(CL::Marker(bar1("9"), "Letter A", "1-9-marker"));
    editor.AddEvent(CL::Repeat(bar1("9"), bar1("11"), "1-9-repeat", 1));
    editor.AddEvent(CL::Cut(bar1("21"), bar1("23"), "1-21-cut"));
    editor.AddEvent(CL::Fermata(bar1("25"), bar1("27"), "1-25-skip"));
    editor.AddEvent(CL::Caesura(bar1("29"), "1-29-caesura", 1000));

    const vell::ShowSong& two = *show->FindSong("2");
    auto bar2 = [&](const char* label) { return BarTick(two, label); };
    editor.SelectSongLogForEditing("2");
    editor.AddEvent(CL::Click(bar2("1"), bar2("5"), "2-1-click", 8));
    editor.AddEvent(CL::TempoScale(bar2("5"), bar2("9"), "2-5-tempo", 1.1));
    editor.AddEvent(CL::Transpose(bar2("9"), bar2("13"), "2-9-transpose", 2));
    editor.AddEvent(CL::Marker(bar2("13"), "Letter B", "2-13-marker"));

    const vell::ShowSong& five = *show->FindSong("5");
    editor.SelectSongLogForEditing("5");
    editor.AddEvent(CL::Marker(BarTick(five, "25"), "Bows", "5-25-marker"));

    if (editsPerSong > 0)
        for (const vell::ShowSong& song : show->songs) AddLoadEdits(editor, song, editsPerSong);

    return editor.SaveChangelog(folder, baseName, 1, 0);
}

}  // namespace demo
