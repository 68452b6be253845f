#include "song_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

namespace vell::player {

namespace {

bool VersionTargetsUs(const cmn::VellEvent& event)
{
    // 1 belongs to the sibling product only.
    return event.VersionTarget() != 1;
}

std::string Describe(const cmn::VellEvent& event)
{
    return "'" + std::string(1, char(event.code())) + "' " + event.EventId() + " at tick " +
           std::to_string(event.start());
}

// The allowed count nearest to `count` (the smaller one of two as near).
int NearestAllowed(const std::vector<int>& allowed, int count)
{
    int best = allowed.front();
    for (int value : allowed)
        if (std::abs(value - count) < std::abs(best - count))
            best = value;
    return best;
}

}  // namespace

std::vector<int> AllowedClickCounts(const vell::ShowSong& song, unsigned tick)
{
    int beats = 4;
    if (const auto* meter = song.timeline.MeterAt(tick))
        beats = std::max<int>(1, meter->numerator);
    std::set<int> values;
    for (int d = 1; d <= beats; ++d)
        if (beats % d == 0)
            values.insert(d);
    for (int m = 2; m <= 4; ++m)
        values.insert(beats * m);
    return {values.begin(), values.end()};
}

long long SongPlan::FrameOfTick(unsigned tick) const
{
    return (long long)std::llround(song.TickToSeconds(tick) * double(sampleRate));
}

unsigned SongPlan::TickOfFrame(long long frame) const
{
    if (frame <= 0)
        return 0;
    // A hair past the frame's time so a frame made from a tick maps back to it.
    return song.SecondsToTick((double(frame) + 0.5) / double(sampleRate));
}

void SongPlan::FactorsAt(long long frame, long double* tempo, int* halfSteps) const
{
    long double t = 1.0;
    int p = 0;
    for (const auto& r : tempos)
        if (r.start <= frame && frame < r.end)
            t = r.tempo;
    for (const auto& r : transpositions)
        if (r.start <= frame && frame < r.end)
            p = r.halfSteps;
    if (tempo)
        *tempo = t;
    if (halfSteps)
        *halfSteps = p;
}

std::shared_ptr<const SongPlan> SongPlan::Build(const vell::ShowSong& song, const CL::SongLog* log,
                                                unsigned sampleRate, long long contentFrames,
                                                PlanFindings* findings)
{
    auto plan = std::make_shared<SongPlan>();
    plan->song = song;
    plan->sampleRate = sampleRate;
    long long audioEnd = plan->FrameOfTick(song.audioEndTick);
    if (song.audioEndTick == 0 || audioEnd > contentFrames)
        audioEnd = contentFrames;
    plan->endFrame = std::max<long long>(0, audioEnd);
    plan->startFrame = std::clamp<long long>(plan->FrameOfTick(song.firstPlayableTick), 0, plan->endFrame);
    if (log == nullptr)
        return plan;

    auto clampFrame = [&](long long f) { return std::clamp<long long>(f, 0, plan->endFrame); };
    for (const auto& shared : log->Events()) {
        cmn::VellEvent event = *shared;
        if (event.IsPairedEvent() && event.end() < event.start()) {
            // An inverted range plays as the range it names.
            unsigned s = event.end();
            event.set_end(event.start());
            event.set_start(s);
            if (findings)
                findings->invertedEvents.push_back(Describe(event) + ": start and end exchanged");
        }
        long long s = clampFrame(plan->FrameOfTick(event.start()));
        long long e = event.IsPairedEvent() ? clampFrame(plan->FrameOfTick(event.end())) : s;
        if (event.IsPairedEvent() && e <= s && event.code() != 'L')
            continue;
        switch (event.code()) {
        case '@':
        case 'A': {
            // A count says how often the passage is repeated: it plays once
            // more than that. A vamp's 0 is endless; a repeat always has an end.
            const int repeats = std::max(0, event.int_value());
            int passes = repeats == std::numeric_limits<int>::max() ? repeats : repeats + 1;
            if (event.code() == '@' && repeats == 0)
                passes = 0;
            plan->loops.push_back({s, e, event.code() == '@', passes, event.start()});
            break;
        }
        case 'B':
            plan->cuts.push_back({s, e});
            break;
        case 'M':
            plan->skips.push_back({s, e});
            break;
        case 'N':
            // One at or past the end of the audio (a file shorter than its bars) holds
            // nothing: playback ends there.
            if (VersionTargetsUs(event) && s < plan->endFrame)
                plan->caesuras.push_back({s, event.start(), std::max(0, event.int_value())});
            break;
        case 'D': {
            // The log keeps a float; the tool works in whole percent, so a tenth of a percent is exact enough.
            double t = std::round(double(event.float_value()) * 1000.0) / 1000.0;
            if (!(t > 0.0))
                t = 1.0;
            double clamped = std::clamp(t, kMinTempoScale, kMaxTempoScale);
            if (clamped != t && findings)
                findings->tempoWarnings.push_back(Describe(event) + ": tempo scale " +
                                                  std::to_string(int(std::lround(t * 100))) + "% played at " +
                                                  std::to_string(int(std::lround(clamped * 100))) + "%");
            plan->tempos.push_back({s, e, clamped, 0});
            break;
        }
        case 'C': {
            int p = std::clamp(event.int_value(), -kMaxHalfSteps, kMaxHalfSteps);
            if (p != event.int_value() && findings)
                findings->tempoWarnings.push_back(Describe(event) + ": transposition of " +
                                                  std::to_string(event.int_value()) + " half-steps played as " +
                                                  std::to_string(p));
            plan->transpositions.push_back({s, e, 1.0, p});
            break;
        }
        case 'S':
            plan->oscs.push_back({s, event.start(), CL::Osc(event)});
            break;
        case 'L': {
            // A count the bar cannot be split into (a log from elsewhere, or
            // one whose meter changed) is played at the nearest one it can.
            const std::vector<int> allowed = AllowedClickCounts(song, event.start());
            int count = event.int_value();
            if (std::find(allowed.begin(), allowed.end(), count) == allowed.end()) {
                count = NearestAllowed(allowed, count);
                if (findings)
                    findings->clickEdits.push_back(Describe(event) + ": " + std::to_string(event.int_value()) +
                                                   " clicks per bar changed to " + std::to_string(count));
            }
            plan->clicks.push_back({event.start(), event.end(), count});
            break;
        }
        default:
            break;  // markers are read from the log when passed; sound effects are not played
        }
    }
    auto byFrame = [](const auto& a, const auto& b) { return a.frame < b.frame; };
    std::stable_sort(plan->caesuras.begin(), plan->caesuras.end(), byFrame);
    std::stable_sort(plan->oscs.begin(), plan->oscs.end(), byFrame);
    return plan;
}

}  // namespace vell::player
