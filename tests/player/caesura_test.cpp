// Caesuras heard at the sink: one anywhere after Play's start point, the first
// segments the output fills before it starts included, holds the sound and
// resumes, timed or on Advance; one on the start point itself is passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

#include "cl/events.h"
#include "player_test_support.h"

namespace {

using namespace player_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kBars = 2;  // one second of sound
constexpr double kSongSeconds = kBars * kSecondsPerBar;
constexpr long long kWindow = kRate / 100;  // 10 ms

double SecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

struct Span {
    double start;  // seconds after the click that marks the recording
    double end;
};

// The stretches of sound (10 ms windows louder than -30 dBFS) from frame
// `origin` on, in seconds after it; gaps shorter than 30 ms are not silences.
std::vector<Span> SoundAfter(const std::vector<short>& frames, long long origin)
{
    std::vector<Span> spans;
    const long long total = (long long)frames.size() / 2;
    for (long long w = std::max(0LL, origin); w + kWindow <= total; w += kWindow) {
        double energy = 0;
        for (long long i = w; i < w + kWindow; ++i)
            energy += double(frames[size_t(2 * i)]) * frames[size_t(2 * i)];
        if (std::sqrt(energy / kWindow) < 1000)
            continue;
        const double at = double(w - origin) / kRate;
        if (!spans.empty() && at - spans.back().end < 0.03)
            spans.back().end = at + 0.01;
        else
            spans.push_back({at, at + 0.01});
    }
    return spans;
}

// The sound heard split at its longest silence: what played before a hold,
// the silence itself and what played after it. The silence may begin at the
// click (at 0 s), where what played before the hold was too short to hear.
struct HeardHold {
    double before = 0;
    double silence = 0;
    double after = 0;
};

HeardHold SplitAtLongestSilence(const std::vector<Span>& spans)
{
    HeardHold hold;
    double previousEnd = 0;
    size_t split = 0;  // the index of the first span after the silence
    for (size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].start - previousEnd > hold.silence) {
            hold.silence = spans[i].start - previousEnd;
            split = i;
        }
        previousEnd = spans[i].end;
    }
    for (size_t i = 0; i < spans.size(); ++i)
        (i < split ? hold.before : hold.after) += spans[i].end - spans[i].start;
    return hold;
}

std::string Describe(const std::vector<Span>& spans)
{
    std::ostringstream text;
    for (const auto& s : spans)
        text << "[" << s.start << " s, " << s.end << " s] ";
    return text.str();
}

struct CaesuraRun {
    CaesuraRun(unsigned atTick, int holdFor) : tick(atTick), holdMs(holdFor) {}
    unsigned tick;
    int holdMs;  // 0: until Advance
    std::vector<Span> heard;
    // Seconds after Play, from the player's state: when it held at the
    // caesura, when Advance was called, when it played again.
    double heldAt = -1;
    double advancedAt = -1;
    double resumedAt = -1;
    bool heldWhenAdvanced = false;
    bool ended = false;
    std::string failure;
};

constexpr double kHeldBeforeAdvance = 1.0;
constexpr long long kClickFrames = kRate * 5 / 1000;

// Plays the song with its one caesura from the start, advancing a second into
// the hold when it waits for Advance, and records what the sink heard after a
// click that marks where the song's sound may begin. The click plays on a
// stream of its own, which some servers sound with a latency a few tenths of a
// second apart from the player's: the recording is not placed against the
// player's times, only measured in itself. The rounds play side by side in
// this process, where every player's notifications reach every observer: the
// transport's state is read from the player itself.
void PlayOne(CaesuraRun& run)
{
    Session session({{"1", "One", kBars}});
    session.show.WriteLog(TestShow::LogWith("1", {std::make_shared<CL::Caesura>(run.tick, "N", unsigned(run.holdMs))}));
    session.Open();
    Interface& player = *session.player;
    SinkRecorder recorder(session.sink->name());
    PlayCalibrationClick(session.sink->name());
    const Clock::time_point played = Clock::now();
    player.Play();
    // A Play that finds the output still being made plays once it is there:
    // the song has ended only once it was seen playing or held.
    bool begun = false;
    while (Clock::now() - played < 10s) {
        const bool paused = player.GetIsPaused();
        const bool playing = player.GetIsPlaying();
        begun = begun || paused || playing;
        const double now = SecondsBetween(played, Clock::now());
        if (paused && run.heldAt < 0)
            run.heldAt = now;
        if (run.heldAt >= 0 && playing && run.resumedAt < 0)
            run.resumedAt = now;
        if (run.holdMs == 0 && run.heldAt >= 0 && run.advancedAt < 0 && now >= run.heldAt + kHeldBeforeAdvance) {
            run.heldWhenAdvanced = paused && !playing;
            run.advancedAt = SecondsBetween(played, Clock::now());
            player.Continue();
        }
        if (begun && !paused && !playing)
            break;
        std::this_thread::sleep_for(5ms);
    }
    run.ended = begun && player.IsStopped();
    std::this_thread::sleep_for(200ms);
    const std::vector<short> frames = recorder.Stop();
    const long long click = FindClick(frames);
    if (click < 0) {
        run.failure = "the calibration click was not recorded";
        return;
    }
    run.heard = SoundAfter(frames, click + kClickFrames);
}

TEST(Caesura, anywhereAfterTheStartItHoldsAndResumesTimedOrOnAdvance)
{
    REQUIRE_TEST_SINK();
    const std::vector<unsigned> ticks = {1, 10, 100, 300, 384, 480};
    for (int holdMs : {3000, 0}) {
        for (int repetition = 1; repetition <= 3; ++repetition) {
            // The ticks of one round play at once, each on a sink of its own.
            std::vector<CaesuraRun> runs;
            for (unsigned tick : ticks)
                runs.emplace_back(tick, holdMs);
            if (repetition == 1)
                runs.emplace_back(0, holdMs);  // on the start point: passed
            std::vector<std::thread> players;
            // A round's failure is its own, told with the others, never an
            // exception out of its thread (which would end the whole test program).
            for (auto& run : runs)
                players.emplace_back([&run] {
                    try {
                        PlayOne(run);
                    } catch (const std::exception& e) {
                        run.failure = e.what();
                    }
                });
            for (auto& thread : players)
                thread.join();

            for (const auto& run : runs) {
                std::ostringstream where;
                where << "caesura at tick " << run.tick << ", " << (holdMs ? "held 3 s" : "until Advance")
                      << ", run " << repetition << ": held at " << run.heldAt << " s, advanced at "
                      << run.advancedAt << " s, resumed at " << run.resumedAt << " s; heard " << Describe(run.heard);
                SCOPED_TRACE(where.str());
                if (!run.failure.empty()) {
                    ADD_FAILURE() << run.failure;
                    continue;
                }
                EXPECT_TRUE(run.ended) << "the song did not play to its end";
                double total = 0;
                for (const auto& span : run.heard)
                    total += span.end - span.start;
                // A moment of dropout on a busy machine delays sound; it loses none.
                EXPECT_NEAR(total, kSongSeconds, 0.08) << "the whole song once, nothing lost or heard twice";
                if (run.tick == 0) {
                    EXPECT_LT(run.heldAt, 0) << "held on the start point";
                    continue;
                }
                ASSERT_GE(run.heldAt, 0) << "never held";
                // The state is read every 5 ms by a thread that a busy machine may hold up.
                if (holdMs > 0) {
                    EXPECT_GT(run.resumedAt - run.heldAt, 2.7) << "the hold is shorter than its time";
                    EXPECT_LT(run.resumedAt - run.heldAt, 3.8) << "the hold outlasted its time";
                } else {
                    EXPECT_TRUE(run.heldWhenAdvanced) << "playback went on before Advance";
                    EXPECT_GE(run.resumedAt, run.advancedAt) << "playback went on before Advance";
                }
                // Sound up to the caesura, a silence as long as the player
                // held, the rest once released, each measured in the
                // recording itself. The player holds once the server's clock
                // says what was written has played, which some servers report
                // a few tenths of a second after the monitor sounded it (the
                // silence is shorter than the hold); a busy machine delays the
                // hold's notice and the first sound after release (longer).
                // Where nothing before the hold was heard, the silence runs
                // from the click, just before Play, and so spans the start.
                const HeardHold hold = SplitAtLongestSilence(run.heard);
                const double heldFor = run.resumedAt - run.heldAt;
                const double caesuraSeconds = double(run.tick) / kTicksPerBar * kSecondsPerBar;
                EXPECT_NEAR(hold.before, caesuraSeconds, 0.04) << "the sound up to the caesura";
                const double silenceFrom = hold.before > 0 ? run.heldAt : 0;
                EXPECT_GT(hold.silence, heldFor - 0.4) << "the silence heard is shorter than the hold";
                EXPECT_LT(hold.silence, run.resumedAt - silenceFrom + 0.7) << "the sound did not come back at once";
                EXPECT_NEAR(hold.after, kSongSeconds - caesuraSeconds, 0.06) << "the sound from the caesura on";
            }
        }
    }
}

}  // namespace
