// Core library benchmark: loading a 40-song show (400 bars a song, 16,000 bars)
// and a 5,000-event edit log (parsing both and building every song's
// bar-and-beat index, no audio decoded) against a bare RapidJSON parse of the
// same two files, nothing read out of the result: RapidJSON's iterative parse
// (kParseIterativeFlag), the one the readers use, since it keeps a deeply nested
// file off the stack, and beside it RapidJSON's default (recursive) parse, which
// is quicker but unfit for outside files. The three run in turn round by round,
// the order rotated every round, with a ratio per round against each parse and
// the machine's load printed; then single edits (add, undo, redo) on that log.
// The load's ratio to the iterative parse is the headline, held to its goal
// (3 x); the ratio to the default parse is printed beside it; the edits are held
// to 1 ms each. Exit 1 when a figure misses.
//
//   core_bench [FOLDER]   (FOLDER keeps the two input files for a closer look)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <rapidjson/document.h>

#include "cl/editor.h"
#include "cl/events.h"
#include "tl/timeline_sequence.h"
#include "vell/file_helpers.h"
#include "vell/show_data.h"
#include "paired_rounds.h"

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

// The references: both files parsed with the given RapidJSON flags into
// documents the caller drops after the clock stops, as it drops the show and log
// it loads.
template <unsigned kFlags>
bool BareParse(const std::vector<unsigned char>& showBytes, const std::vector<unsigned char>& logBytes,
               rapidjson::Document (&documents)[2]) {
    documents[0].Parse<kFlags>(reinterpret_cast<const char*>(showBytes.data()), showBytes.size());
    documents[1].Parse<kFlags>(reinterpret_cast<const char*>(logBytes.data()), logBytes.size());
    return !documents[0].HasParseError() && !documents[1].HasParseError();
}

constexpr double kLoadGoal = 3.0;  // times the bare parse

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

    std::printf("machine load before: %s\n", bench::MachineLoad().c_str());
    std::vector<double> load, bare, bareDefault, ratios, ratiosDefault;
    size_t bars = 0;
    for (int round = 0; round < 21; ++round) {
        double ours = 0, iterative = 0, recursive = 0;
        for (int turn = 0; turn < 3; ++turn) {
            const int which = (round + turn) % 3;
            const auto start = Clock::now();
            if (which == 0) {
                const vell::ShowData parsed = vell::ParseShowData(showBytes, "bench.showdata");
                const CL::ChangeLog parsedLog(logBytes, "bench.logdata");
                bars = 0;
                for (const auto& song : parsed.songs)
                    bars += TL::TimelineSequence<TL::BarsBeats>(song.barsBeats).GetBarCount();
                ours = Ms(Clock::now() - start);
                if (parsedLog.EventCount() != 5000) return 1;
            } else {
                rapidjson::Document documents[2];
                const bool parsed = which == 1 ? BareParse<rapidjson::kParseIterativeFlag>(showBytes, logBytes, documents)
                                               : BareParse<rapidjson::kParseDefaultFlags>(showBytes, logBytes, documents);
                (which == 1 ? iterative : recursive) = Ms(Clock::now() - start);
                if (!parsed) return 1;
            }
        }
        load.push_back(ours);
        bare.push_back(iterative);
        bareDefault.push_back(recursive);
        ratios.push_back(ours / iterative);
        ratiosDefault.push_back(ours / recursive);
    }
    const Stats loadStats = Summarise(load), bareStats = Summarise(bare), defaultStats = Summarise(bareDefault);
    std::printf("parse show + log + %zu-bar indexes: median %.2f ms, worst %.2f ms; RapidJSON's iterative parse of "
                "both: median %.2f ms, worst %.2f ms; its default parse: median %.2f ms, worst %.2f ms; load %s\n",
                bars, loadStats.median, loadStats.worst, bareStats.median, bareStats.worst, defaultStats.median,
                defaultStats.worst, bench::MachineLoad().c_str());
    bench::PrintRatios("load / RapidJSON's iterative parse", ratios);
    bench::PrintRatios("load / RapidJSON's default parse", ratiosDefault);
    const double loadRatio = bench::Percentile(ratios, 0.5);
    const double defaultRatio = bench::Percentile(ratiosDefault, 0.5);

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
    const bool editsOk = a.median <= 1.0 && u.median <= 1.0 && r.median <= 1.0;
    std::printf("edits: %s\n", editsOk ? "within the limit" : "OVER THE LIMIT");
    std::printf("core load (40 songs, 16,000 bars, 5,000 events) / bare RapidJSON iterative parse "
                "(kParseIterativeFlag, as the readers parse): median %.2f per round (goal <= %.1f): %s; against "
                "RapidJSON's default (recursive) parse: median %.2f per round; load %s\n",
                loadRatio, kLoadGoal, loadRatio <= kLoadGoal ? "met" : "MISSED", defaultRatio,
                bench::MachineLoad().c_str());
    const bool ok = editsOk && loadRatio <= kLoadGoal;
    return ok ? 0 : 1;
}
