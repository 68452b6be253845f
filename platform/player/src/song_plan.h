#pragma once
// SongPlan: one song's edit log turned into song-frame positions, ready for
// the fill thread. Built on a player thread whenever a song is loaded or the
// log changes, then never changed (shared read-only, so the fill thread never
// allocates or waits for it).

#include <memory>
#include <string>
#include <vector>

#include "cl/events.h"
#include "cl/song_log.h"
#include "vell/show_data.h"

namespace vell::player {

struct LoopRange {
    long long start = 0;
    long long end = 0;
    bool vamp = false;  // else a repeat
    int count = 0;      // passes in all (the log's count of repeats plus one); 0 endless (vamps only)
    unsigned startTick = 0;
};

struct JumpRange {
    long long start = 0;
    long long end = 0;
};

struct FactorRange {
    long long start = 0;
    long long end = 0;
    double tempo = 1.0;
    int halfSteps = 0;
};

struct CaesuraPoint {
    long long frame = 0;
    unsigned tick = 0;
    int lengthMs = 0;  // 0: until advanced
};

struct OscPoint {
    long long frame = 0;
    unsigned tick = 0;
    CL::Osc osc;
};

struct ClickRange {
    unsigned startTick = 0;
    unsigned endTick = 0;
    int clicksPerBar = 0;
};

// What loading a log found and mended (the load-time findings).
struct PlanFindings {
    std::vector<std::string> tempoWarnings;
    std::vector<std::string> invertedEvents;
    std::vector<std::string> clickEdits;  // click counts the bar cannot take, and the count used instead
};

// The clicks per bar that a bar starting in the meter at `tick` can be split
// into: the bar's beats, their divisions and their subdivisions, ascending.
std::vector<int> AllowedClickCounts(const vell::ShowSong& song, unsigned tick);

class SongPlan {
public:
    static std::shared_ptr<const SongPlan> Build(const vell::ShowSong& song, const CL::SongLog* log,
                                                 unsigned sampleRate, long long contentFrames,
                                                 PlanFindings* findings = nullptr);

    vell::ShowSong song;
    unsigned sampleRate = 48000;
    long long startFrame = 0;  // the first playable tick
    long long endFrame = 0;    // where the audio ends (never past the decoded frames)
    std::vector<LoopRange> loops;
    std::vector<JumpRange> cuts;
    std::vector<JumpRange> skips;
    std::vector<CaesuraPoint> caesuras;  // honoured ones only, ascending
    std::vector<FactorRange> tempos;
    std::vector<FactorRange> transpositions;
    std::vector<OscPoint> oscs;  // ascending
    std::vector<ClickRange> clicks;

    long long FrameOfTick(unsigned tick) const;
    unsigned TickOfFrame(long long frame) const;
    void FactorsAt(long long frame, long double* tempo, int* halfSteps) const;
};

inline constexpr double kMinTempoScale = 0.5;
inline constexpr double kMaxTempoScale = 2.0;
inline constexpr int kMaxHalfSteps = 6;

}  // namespace vell::player
