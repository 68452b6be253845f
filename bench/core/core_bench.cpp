// Core library benchmark: parsing a 40-song show (400 bars a song) and a
// 5,000-event edit log and building every song's bar-and-beat index (no audio
// decoded), and single edits (add, undo, redo) on that log.
// Prints the median and the worst of each figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "cl/editor.h"
#include "cl/events.h"
#include "tl/timeline_sequence.h"
#include "vell/file_helpers.h"
#include "vell/show_data.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

vell::ShowData MakeBigShow() {
    vell::ShowData show;
    show.showName = "Bench";
    for (int s = 1; s <= 40; ++s) {
        vell::ShowSong song;
        song.number = std::to_string(s);
        song.title = "Song " + song.number;
        song.audioFile = "song" + song.number + ".ogg";
        song.ticksPerQuarter = 960;
        uint32_t tick = 0;
        for (int bar = 1; bar <= 400; ++bar)
            for (uint32_t beat = 1; beat <= 4; ++beat, tick += 960)
                song.barsBeats.emplace_back(tick, std::to_string(bar), beat);
        song.lengthTicks = song.audioEndTick = tick;
        song.timeline = TL::Timeline({{0, 0, 0}, {tick / 2, 0, 2}}, {TL::Tempo::FromBpm(0, 120), TL::Tempo::FromBpm(tick / 3, 96)},
                                     {{0, 4, 4}});
        song.pages = {{static_cast<uint32_t>(s * 2 - 1), 0}, {static_cast<uint32_t>(s * 2), tick / 2}};
        show.songs.push_back(std::move(song));
    }
    return show;
}

CL::ChangeLog MakeBigLog(const std::shared_ptr<vell::ShowData>& show) {
    CL::Editor editor(show, CL::ChangeLog());
    for (int s = 1; s <= 40; ++s) {
        editor.SelectSongLogForEditing(std::to_string(s));
        for (int i = 0; i < 125; ++i) {
            const uint32_t bar = 3840u * static_cast<uint32_t>(i * 3);
            switch (i % 5) {
            case 0: editor.AddEvent(CL::Vamp(bar, bar + 3840, "v" + std::to_string(i), 2)); break;
            case 1: editor.AddEvent(CL::Marker(bar, "Letter " + std::to_string(i), "m" + std::to_string(i))); break;
            case 2: editor.AddEvent(CL::TempoScale(bar, bar + 7680, "t" + std::to_string(i), 1.05)); break;
            case 3: editor.AddEvent(CL::Osc(bar, "o" + std::to_string(i), CL::OscProperties("/cue/go", "n"))); break;
            default: editor.AddEvent(CL::Caesura(bar + 960, "c" + std::to_string(i), 500)); break;
            }
        }
    }
    return editor.GetChangeLog();
}

struct Stats {
    double median, worst;
};

Stats Summarise(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.back()};
}

}  // namespace

int main(int argc, char** argv) {
    auto show = std::make_shared<vell::ShowData>(MakeBigShow());
    const CL::ChangeLog log = MakeBigLog(show);
    const std::vector<unsigned char> showBytes = vell::SerializeShowData(*show);
    const std::vector<unsigned char> logBytes = log.SaveToVector();
    if (argc == 2) {  // keeps the inputs for a closer look
        vell::WriteBinaryFile(showBytes, std::string(argv[1]) + "/bench.showdata");
        vell::WriteBinaryFile(logBytes, std::string(argv[1]) + "/bench-1.0.logdata");
    }
    std::printf("show data: %zu bytes, %zu songs; edit log: %zu bytes, %zu events\n", showBytes.size(), show->songs.size(),
                logBytes.size(), log.EventCount());

    std::vector<double> load;
    size_t bars = 0;
    for (int run = 0; run < 21; ++run) {
        const auto start = Clock::now();
        const vell::ShowData parsed = vell::ParseShowData(showBytes, "bench.showdata");
        const CL::ChangeLog parsedLog(logBytes, "bench.logdata");
        bars = 0;
        for (const auto& song : parsed.songs) bars += TL::TimelineSequence<TL::BarsBeats>(song.barsBeats).GetBarCount();
        load.push_back(Ms(Clock::now() - start));
        if (parsedLog.EventCount() != 5000) return 1;
    }
    const Stats loadStats = Summarise(load);
    std::printf("parse show + log + %zu-bar indexes: median %.2f ms, worst %.2f ms (limit 50 ms median)\n", bars,
                loadStats.median, loadStats.worst);

    CL::Editor editor(show, log);
    editor.SelectSongLogForEditing("20");
    std::vector<double> add, undo, redo;
    for (int i = 0; i < 200; ++i) {
        const uint32_t tick = 3840u * static_cast<uint32_t>(1 + (i % 300));
        auto start = Clock::now();
        // A jump kind, so the add checks it against every range of the song.
        editor.AddEvent(CL::Cut(tick + 960, tick + 1920, ""));
        add.push_back(Ms(Clock::now() - start));
        start = Clock::now();
        editor.Undo();
        undo.push_back(Ms(Clock::now() - start));
        start = Clock::now();
        editor.Redo();
        redo.push_back(Ms(Clock::now() - start));
    }
    const Stats a = Summarise(add), u = Summarise(undo), r = Summarise(redo);
    std::printf("on a 5,000-event log: add median %.4f ms (worst %.4f), undo median %.4f ms (worst %.4f), "
                "redo median %.4f ms (worst %.4f) (limit 1 ms each)\n",
                a.median, a.worst, u.median, u.worst, r.median, r.worst);
    const bool ok = loadStats.median <= 50.0 && a.median <= 1.0 && u.median <= 1.0 && r.median <= 1.0;
    std::printf("%s\n", ok ? "within the limits" : "OVER A LIMIT");
    return ok ? 0 : 1;
}
