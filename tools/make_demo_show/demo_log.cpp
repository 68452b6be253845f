#include "demo_log.h"

#include <stdexcept>

#include "cl/editor.h"
#include "cl/events.h"

namespace demo {
namespace {

uint32_t BarTick(const vell::ShowSong& song, const std::string& label) {
    for (const TL::BarsBeats& record : song.barsBeats)
        if (record.beat == 1 && record.bar_number() == label) return record.tick;
    throw std::runtime_error("the demo has no bar " + label + " in song " + song.number);
}

}  // namespace

std::string WriteEditLog(std::shared_ptr<const vell::ShowData> show, const std::string& folder, const std::string& baseName) {
    CL::Editor editor(show, CL::ChangeLog());
    editor.UpdateNetworks({CL::NetworkPath(kOscNetworkId, "Demo OSC listener", "127.0.0.1", kOscPort, 0)});

    const vell::ShowSong& one = *show->FindSong("1");
    auto bar1 = [&](const char* label) { return BarTick(one, label); };
    editor.SelectSongLogForEditing("1");
    editor.AddEvent(CL::Osc(bar1("2"), "1-2-osc", CL::OscProperties("/demo/cue 1", kOscNetworkId)));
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

    return editor.SaveChangelog(folder, baseName, 1, 0);
}

}  // namespace demo
