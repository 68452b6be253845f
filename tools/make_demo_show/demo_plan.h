#pragma once
// The demo show's musical plan: songs, bars, meters, tempos and keys, and the
// ShowData built from it. Everything the audio, the score pages and the edit
// log are made from comes from here, so they always agree.
#include <string>
#include <vector>

#include "vell/show_data.h"

namespace demo {

inline constexpr uint32_t kTicksPerQuarter = 960;
inline constexpr uint32_t kSampleRate = 48000;
inline constexpr uint32_t kChannels = 2;

struct BarPlan {
    std::string label;
    int beats = 4;           // beats that sound in this bar
    int firstBeat = 1;       // above 1 for a pickup bar
    int meterNumerator = 4;  // meter in force
    double bpm = 120;        // quarter notes per minute
    int sharpsFlats = 0;     // key in force
    int mode = 0;            // 0 major, 1 minor
};

struct SongPlan {
    std::string number;
    std::string title;
    uint8_t attacca = 0;
    std::vector<BarPlan> bars;
};

std::vector<SongPlan> MakeSongPlans();
// A larger show for load tests: `songCount` songs that cycle through the demo's
// five plans, numbered 1..songCount, each title carrying its number.
std::vector<SongPlan> MakeManySongPlans(int songCount);
// The show data of the plans (audio files "NN-title.ogg"). The score has two
// pages a song when `scorePages` is 0; otherwise `scorePages` pages (at least
// one a song) spread over the songs as evenly as whole pages allow, each page
// beginning at a bar.
vell::ShowData MakeShowData(const std::vector<SongPlan>& plans, int scorePages = 0);
// Frequency of the tonic the demo plays for a key (between 220 and 440 Hz).
double TonicFrequency(int sharpsFlats, int mode);

}  // namespace demo
