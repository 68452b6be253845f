#pragma once
// A small show built in code for editor and file tests: song "1" of 10 bars
// of 4/4 at 960 ticks per quarter (3840 ticks a bar) whose first playable tick
// is 960, and song "2" of 4 bars with a pickup beat and a bar "2A".
#include <memory>

#include "vell/show_data.h"

namespace vell::test {

inline ShowSong MakeSong(const std::string& number, int bars, uint32_t firstPlayable) {
    ShowSong song;
    song.number = number;
    song.title = "Song " + number;
    song.audioFile = "song" + number + ".ogg";
    song.ticksPerQuarter = 960;
    song.lengthTicks = static_cast<uint32_t>(bars) * 3840;
    song.audioStartTick = 0;
    song.audioEndTick = song.lengthTicks;
    song.firstPlayableTick = firstPlayable;
    song.timeline = TL::Timeline({{0, 0, 0}}, {TL::Tempo::FromBpm(0, 120)}, {{0, 4, 4}});
    for (int bar = 0; bar < bars; ++bar)
        for (uint32_t beat = 1; beat <= 4; ++beat)
            song.barsBeats.emplace_back(static_cast<uint32_t>(bar) * 3840 + (beat - 1) * 960, std::to_string(bar + 1), beat);
    song.pages = {{1, 0}};
    return song;
}

inline std::shared_ptr<ShowData> MakeShow() {
    auto show = std::make_shared<ShowData>();
    show->showName = "Test Show";
    show->customerName = "Test Company";
    show->songs.push_back(MakeSong("1", 10, 960));
    ShowSong second = MakeSong("2", 4, 0);
    second.barsBeats.clear();
    second.barsBeats.emplace_back(0, "0", 4);  // pickup beat
    for (int bar = 0; bar < 3; ++bar)
        for (uint32_t beat = 1; beat <= 4; ++beat)
            second.barsBeats.emplace_back(960 + static_cast<uint32_t>(bar) * 3840 + (beat - 1) * 960,
                                          bar == 1 ? "2A" : std::to_string(bar + 1), beat);
    second.pages = {{2, 0}, {3, 4800}};
    show->songs.push_back(second);
    return show;
}

}  // namespace vell::test
