// The output chain driven frame by frame: fake player, pitch-and-tempo filter
// with the deterministic kit, and a recording device without a device.

#include <gtest/gtest.h>

#include <notify/gui_dispatcher.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

#include "fake_player.h"
#include "pitch_tempo_audio_filter.h"
#include "recording_output.h"
#include "resampling_test_kit.h"
#include "signal_analysis.h"
#include "test_signals.h"

using namespace vell_audio;
using namespace vell_audio_test;

namespace {

constexpr unsigned kRate = 44100;
constexpr int kSegment = 4410;
constexpr long long kLatency = 1000;

struct Chain {
    Chain(std::vector<short> frames, int channels = 2)
        : player(std::move(frames), channels), filter(ResamplingTestKit::Factory(kLatency)) {
        filter.SetPlayer(&player);
        output = new RecordingOutput(filter, kRate, channels);
        filter.SetOutput(output);
        player.SetOutput(&filter);
    }
    void Play() {
        filter.FillOutputBuffers();
        filter.Start();
    }
    std::vector<short> PlayToEnd() {
        Play();
        output->PlayUntilStopped();
        return output->Heard();
    }

    FakePlayer player;
    PitchTempoAudioFilter filter;
    RecordingOutput* output;  // owned by the filter
};

// A ramp in which every frame differs from its neighbour by one.
std::vector<short> Song(long long frames, int channels = 2) { return Ramp(channels, frames); }

// The heard frames with trailing silence removed.
std::vector<short> Trimmed(std::vector<short> heard) {
    while (!heard.empty() && heard.back() == 0) heard.pop_back();
    return heard;
}

std::vector<short> Slice(const std::vector<short>& v, long long fromFrame, long long frames, int channels = 2) {
    return {v.begin() + fromFrame * channels, v.begin() + (fromFrame + frames) * channels};
}

struct ErrorCatcher {
    ErrorCatcher() {
        notify::guiDispatcher.SubscribeUnrecoverablePlaybackError(this, [this](const std::string& text) {
            std::lock_guard<std::mutex> guard(mutex);
            texts.push_back(text);
        });
    }
    ~ErrorCatcher() { notify::guiDispatcher.Unsubscribe(this); }
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> guard(mutex);
        return texts;
    }
    std::mutex mutex;
    std::vector<std::string> texts;
};

}  // namespace

TEST(OutputChain, passThroughPlaysEverySongFrameInOrderAndPadsTheLastSegment) {
    const long long frames = kSegment * 5 + 1234;
    Chain chain(Song(frames));
    const auto heard = chain.PlayToEnd();
    ASSERT_GE(heard.size(), static_cast<size_t>(frames * 2));
    EXPECT_EQ(Slice(heard, 0, frames), Song(frames));
    // The rest of the last segment and the drain are silence.
    for (size_t i = static_cast<size_t>(frames * 2); i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
    EXPECT_EQ(chain.player.Count("NotifyApproachingStop"), 1);
    EXPECT_EQ(chain.player.Count("PauseAndClearApproachingStop"), 1);
    EXPECT_EQ(chain.player.Count("NotifyOutputHasStopped"), 1);
    EXPECT_FALSE(chain.filter.GetOutputIsRunning());
}

TEST(OutputChain, dspPathWithAnIdentityKitReproducesEveryFrameIncludingTheTail) {
    // Tempo 1.0 with a transposition takes the kit path; the test kit ignores pitch,
    // so what comes out must be the song itself: the latency skip, the pre-buffered
    // window, the leftovers and the zero-fed tail all have to be exact.
    for (int channels : {1, 2, 6}) {
        const long long frames = kSegment * 7 + 321;
        Chain chain(Song(frames, channels), channels);
        chain.player.SetFactors(1.0, 2);
        const auto heard = chain.PlayToEnd();
        ASSERT_GE(heard.size(), static_cast<size_t>(frames * channels)) << channels;
        EXPECT_EQ(Slice(heard, 0, frames, channels), Song(frames, channels)) << channels << " channels";
    }
}

TEST(OutputChain, slowerTempoLengthensThePlayedAudio) {
    const long long frames = kSegment * 10;
    Chain chain(Song(frames));
    chain.player.SetFactors(0.8, 0);
    const auto heard = Trimmed(chain.PlayToEnd());
    const double outputFrames = static_cast<double>(heard.size()) / 2;
    EXPECT_NEAR(outputFrames, frames / 0.8, 3.0);
}

TEST(OutputChain, caesuraAtTheStartOfAFillSilencesTheSegmentAndStopsWithoutApproachingStop) {
    const long long frames = kSegment * 6;
    Chain chain(Song(frames));
    chain.Play();  // three segments filled
    chain.player.SetCaesuraAt(kSegment * 3);  // halts right where the next fill starts
    chain.output->PlayUntilStopped();
    const auto heard = chain.output->Heard();
    EXPECT_EQ(Slice(heard, 0, kSegment * 3), Slice(Song(frames), 0, kSegment * 3));
    for (size_t i = kSegment * 3 * 2; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
    EXPECT_EQ(chain.output->Enqueued(), 3);  // the silent segment is not enqueued
    EXPECT_EQ(chain.player.Count("NotifyApproachingStop"), 0);
    EXPECT_EQ(chain.player.Count("OnCaesuraStop"), 1);
    EXPECT_EQ(chain.player.Count("NotifyOutputHasStopped"), 0);
    EXPECT_EQ(chain.player.Count("PauseAndClearApproachingStop"), 1);
}

TEST(OutputChain, caesuraInTheMiddleOfAFillPadsEnqueuesAndTellsTheUser) {
    const long long frames = kSegment * 6;
    const long long caesura = kSegment * 3 / 2;
    Chain chain(Song(frames));
    chain.player.SetCaesuraAt(caesura, true);
    int plays = 0;
    chain.player.SetOnPlay([&] { ++plays; });
    const auto heard = chain.PlayToEnd();
    EXPECT_EQ(Slice(heard, 0, caesura), Slice(Song(frames), 0, caesura));
    for (size_t i = static_cast<size_t>(caesura * 2); i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
    EXPECT_EQ(chain.player.Count("NotifyApproachingStop"), 1);
    EXPECT_EQ(chain.player.Count("GUINotifyCaesura"), 1);
    EXPECT_EQ(chain.player.Count("OnCaesuraStop"), 1);
    EXPECT_EQ(plays, 1);  // the player asked to go on at once
}

TEST(OutputChain, attaccaRunsIntoTheNextSongWithinTheSameSegment) {
    struct Case {
        bool hasNextSong;
    };
    for (Case c : {Case{true}, Case{false}}) {
        const long long first = kSegment * 2 + 1000, second = kSegment * 2 + 77;
        Chain chain(Song(first));
        std::vector<short> next(static_cast<size_t>(second * 2), 0);
        for (size_t i = 0; i < next.size(); ++i) next[i] = static_cast<short>(-1 - static_cast<int>(i % 1000));
        if (c.hasNextSong) chain.player.SetNextSong(next, true);
        else chain.player.SetNextSong({}, true);
        const auto heard = chain.PlayToEnd();
        EXPECT_EQ(Slice(heard, 0, first), Song(first));
        if (c.hasNextSong) {
            EXPECT_EQ(Slice(heard, first, second), next);
            EXPECT_EQ(chain.player.Count("LoadNextSongAttacca"), 1);
        } else {
            for (size_t i = static_cast<size_t>(first * 2); i < heard.size(); ++i) ASSERT_EQ(heard[i], 0);
        }
        EXPECT_EQ(chain.player.Count("NotifyOutputHasStopped"), 1);
    }
}

TEST(OutputChain, aFailedReadIsRecoveredAndRecoveriesAlternate) {
    const long long frames = kSegment * 8;
    Chain chain(Song(frames));
    chain.Play();
    chain.player.FailReads(1);
    chain.output->PlaySegment();  // refills segment 0: one failure, one recovery
    EXPECT_EQ(chain.player.Count("ResetForRecovery"), 1);
    EXPECT_EQ(chain.player.Count("ResetForRecoveryAdvance"), 0);
    chain.player.FailReads(1);
    chain.output->PlaySegment();
    EXPECT_EQ(chain.player.Count("ResetForRecoveryAdvance"), 1);
    chain.output->PlayUntilStopped();
    EXPECT_EQ(Slice(chain.output->Heard(), 0, frames), Song(frames));
    // The filter hands the player the consumed count from the start of the read,
    // not the frames the segment held.
    const auto recoveries = chain.player.Recoveries();
    ASSERT_EQ(recoveries.size(), 2u);
    EXPECT_EQ(recoveries[0].first, kSegment * 3);
    EXPECT_EQ(recoveries[0].second, kSegment * 3);
}

TEST(OutputChain, theSeventhFailureInARowIsUnrecoverableAndReported) {
    ErrorCatcher errors;
    Chain chain(Song(kSegment * 8));
    chain.Play();
    chain.player.FailReads(7);
    testing::internal::CaptureStdout();
    chain.output->PlaySegment();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Unrecoverable std::exception: read failed"), std::string::npos) << out;
    EXPECT_EQ(chain.player.Count("ResetForRecovery") + chain.player.Count("ResetForRecoveryAdvance"), 6);
    ASSERT_EQ(errors.Texts().size(), 1u);
    EXPECT_EQ(errors.Texts()[0], "Unrecoverable error in audio.");
}

TEST(OutputChain, recoveryThatReachesTheEndOfTheSongIsUnrecoverable) {
    ErrorCatcher errors;
    Chain chain(Song(kSegment * 8));
    chain.Play();
    chain.player.FailReads(1, true);
    testing::internal::CaptureStdout();
    chain.output->PlaySegment();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("recovery reached the end of the song"), std::string::npos) << out;
    EXPECT_EQ(errors.Texts().size(), 1u);
}

TEST(OutputChain, aFillBeforeFillingIsAllowedLeavesTheBufferAsItWas) {
    Chain chain(Song(kSegment * 4));
    auto& segment = chain.output->Segment(0);
    std::fill(segment.begin(), segment.end(), 7);
    chain.output->SetNoticeFault3(true);  // look at the fill path alone
    chain.output->FillSegmentForTest(0);
    EXPECT_EQ(segment[0], 7);
    EXPECT_EQ(chain.player.Position(), 0);
}

TEST(OutputChain, stopWithWaitOnAStoppedOutputReturnsAtOnce) {
    Chain chain(Song(kSegment * 4));
    EXPECT_TRUE(chain.filter.Stop(true));
    EXPECT_TRUE(chain.filter.Stop(false));
    chain.Play();
    chain.filter.Start();  // a second start on a running output
    EXPECT_TRUE(chain.filter.GetOutputIsRunning());
    EXPECT_TRUE(chain.filter.Stop(true));
    EXPECT_EQ(chain.player.Count("NotifyOutputHasStopped"), 1);
}

TEST(OutputChain, endOfSongStopDoesNotDeadlockWithAPlayerSeekingAtTheSameMoment) {
    // The fill reaches the end of the song while it holds the player's seek lock;
    // at that very moment the player starts a seek (seek flag first, then the
    // seek lock). The fill must let go of the seek lock before its Stop waits on
    // the seek flag.
    Chain chain(Song(kSegment * 3 + 100));
    std::thread seeker;
    chain.player.SetOnApproachingStop([&] {
        seeker = std::thread([&] { chain.player.Seek(kSegment, true); });
        while (!chain.player.SeekFlagRaised()) std::this_thread::yield();
    });
    chain.Play();
    auto play = std::async(std::launch::async, [&] { return chain.output->PlayUntilStopped(50); });
    if (play.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the end-of-song stop and the seek deadlocked";
        std::_Exit(1);
    }
    seeker.join();
    EXPECT_EQ(chain.player.Count("Seek"), 1);
    EXPECT_EQ(chain.player.Count("NotifyApproachingStop"), 1);
    EXPECT_EQ(chain.player.Count("NotifyOutputHasStopped"), 1);
}

TEST(OutputChain, aFactorChangeCrossfadesBetweenAlignedFramesSoTheIdentityKitLosesNone) {
    // The test kit ignores pitch, so the frames before and after a change of
    // transposition are the same song frames: a crossfade between them gives the
    // song back exactly, unless the fade-out and the fade-in are misaligned (a
    // skipped, repeated or stale frame).
    struct Case {
        const char* what;
        int before;
        int after;
        long long at;
    };
    const Case cases[] = {
        {"pass-through to the kit: unprocessed frames fade out", 0, 2, kSegment + 1000},
        {"kit to kit: the primed window fades out", 2, 3, kSegment * 2 + 77},
        {"kit back to pass-through", 3, 0, kSegment * 3 + 5},
        {"a change on a segment boundary", 2, -1, kSegment * 2},
    };
    for (const Case& c : cases) {
        const long long frames = kSegment * 6 + 99;
        Chain chain(Song(frames));
        chain.player.SetFactorsFrom(0, 1.0, c.before);
        chain.player.SetFactorsFrom(c.at, 1.0, c.after);
        const auto heard = chain.PlayToEnd();
        ASSERT_GE(heard.size(), static_cast<size_t>(frames * 2)) << c.what;
        EXPECT_EQ(Slice(heard, 0, frames), Song(frames)) << c.what;
    }
}

TEST(OutputChain, aSeekWhileStoppedFadesInFromSilenceOverItsFirstFrames) {
    // On both paths, with the factors where playback stopped or other ones at the
    // new position: the fade-in ramps the new position's frames up from zero over
    // 441 output frames and then plays them as they are (the test kit ignores pitch).
    constexpr long long kFadeFrames = 441;
    constexpr long long kTarget = kSegment * 4 + 123;
    struct Case {
        int stoppedAtHalfSteps;
        int targetHalfSteps;
    };
    const Case cases[] = {{0, 0}, {2, 2}, {0, 2}, {2, 0}, {2, 3}};
    for (const Case& c : cases) {
        const long long frames = kSegment * 8;
        const auto song = Song(frames);
        Chain chain(song);
        chain.player.SetFactorsFrom(0, 1.0, c.stoppedAtHalfSteps);
        // Playback stops with four segments read; the seek goes past the change.
        chain.player.SetFactorsFrom(kSegment * 4 + 60, 1.0, c.targetHalfSteps);
        chain.Play();
        chain.output->PlaySegment();
        chain.filter.Stop(true);
        const size_t before = chain.output->Heard().size();
        chain.player.Seek(kTarget, false);
        chain.Play();
        chain.output->PlayUntilStopped();
        const auto heard = chain.output->Heard();
        ASSERT_GE(heard.size(), before + static_cast<size_t>((frames - kTarget) * 2));
        const auto after = Slice(heard, static_cast<long long>(before / 2), frames - kTarget);
        std::vector<short> expected = Slice(song, kTarget, frames - kTarget);
        for (long long i = 0; i < kFadeFrames; ++i) {
            const double x = static_cast<double>(i) / kFadeFrames;
            for (int ch = 0; ch < 2; ++ch) {
                short& s = expected[static_cast<size_t>(i * 2 + ch)];
                s = static_cast<short>(std::lround(s * x));
            }
        }
        size_t firstDiff = 0;
        while (firstDiff < after.size() && after[firstDiff] == expected[firstDiff]) ++firstDiff;
        EXPECT_EQ(after, expected) << c.stoppedAtHalfSteps << " to " << c.targetHalfSteps
                                   << " half-steps; first difference at frame " << firstDiff / 2;
    }
}

TEST(OutputChain, aJumpCrossfadesIntoTheFramesThatLeadUpToItsTarget) {
    // The read that ends at a vamp's end crossfades its last 441 frames into the
    // 441 frames before the vamp's start, then plays on from the start: with the
    // identity kit the DSP path must give exactly what the pass-through gives.
    // After a seek while stopped the same read also fades in from silence.
    constexpr long long kFade = 441;
    constexpr long long kVampStart = 5000;
    constexpr long long kVampEnd = kSegment * 2 + 1000;
    struct Case {
        const char* what;
        int halfSteps;
        long long seekWhileStoppedTo;  // -1: play from the start
    };
    const Case cases[] = {
        {"jump next, pass-through", 0, -1},
        {"jump next, kit", 2, -1},
        {"seek while stopped with a jump next, pass-through", 0, kVampEnd - 3000},
        {"seek while stopped with a jump next, kit", 2, kVampEnd - 3000},
    };
    const long long frames = kSegment * 5;
    const auto song = Song(frames);
    auto at = [&](long long frame, int channel) { return static_cast<double>(song[static_cast<size_t>(frame * 2 + channel)]); };
    for (const Case& c : cases) {
        const long long start = std::max(0LL, c.seekWhileStoppedTo);
        std::vector<short> expected = Slice(song, start, kVampEnd - start);
        for (long long i = 0; i < kFade; ++i) {
            const double x = static_cast<double>(i) / kFade;
            for (int ch = 0; ch < 2; ++ch) {
                if (c.seekWhileStoppedTo >= 0) expected[static_cast<size_t>(i * 2 + ch)] = static_cast<short>(std::round(at(start + i, ch) * x));
                const long long out = kVampEnd - kFade + i;
                expected[static_cast<size_t>((out - start) * 2 + ch)] =
                    static_cast<short>(std::round(at(out, ch) * (1.0 - x) + at(kVampStart - kFade + i, ch) * x));
            }
        }
        const auto rest = Slice(song, kVampStart, frames - kVampStart);
        expected.insert(expected.end(), rest.begin(), rest.end());

        Chain chain(song);
        chain.player.SetFactors(1.0, c.halfSteps);
        chain.player.SetVamp(kVampStart, kVampEnd, 1);
        if (c.seekWhileStoppedTo >= 0) chain.player.Seek(c.seekWhileStoppedTo, false);
        const auto heard = chain.PlayToEnd();
        ASSERT_GE(heard.size(), expected.size()) << c.what;
        const std::vector<short> played(heard.begin(), heard.begin() + static_cast<long long>(expected.size()));
        size_t firstDiff = 0;
        while (firstDiff < played.size() && played[firstDiff] == expected[firstDiff]) ++firstDiff;
        EXPECT_EQ(played, expected) << c.what << "; first difference at output frame " << firstDiff / 2;
    }
}

TEST(OutputChain, aSeekWhileStoppedToOtherFactorsKeepsAReadShorterThanTheFadeSilent) {
    // A caesura 300 frames after the new position cuts the first read short of
    // the 441-frame fade: with the same factors it fades in as far as it goes;
    // with other factors, where the fade-in needs the kit, that read is silence.
    constexpr long long kTarget = kSegment * 4 + 123;
    constexpr long long kShort = 300;
    for (const bool otherFactors : {false, true}) {
        const long long frames = kSegment * 8;
        const auto song = Song(frames);
        Chain chain(song);
        chain.player.SetFactorsFrom(kSegment * 4 + 60, 1.0, otherFactors ? 2 : 0);
        chain.Play();
        chain.output->PlaySegment();
        chain.filter.Stop(true);
        const size_t before = chain.output->Heard().size();
        chain.player.Seek(kTarget, false);
        chain.player.SetCaesuraAt(kTarget + kShort);
        chain.Play();
        chain.output->PlayUntilStopped();
        const auto heard = chain.output->Heard();
        ASSERT_GE(heard.size(), before + static_cast<size_t>(kSegment * 2));
        std::vector<short> expected(static_cast<size_t>(kSegment * 2), 0);
        for (long long i = 0; i < kShort && !otherFactors; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                const size_t at = static_cast<size_t>(i * 2 + ch);
                expected[at] = static_cast<short>(std::lround(song[static_cast<size_t>(kTarget * 2) + at] * (i / 441.0)));
            }
        }
        EXPECT_EQ(Slice(heard, static_cast<long long>(before / 2), kSegment), expected)
            << (otherFactors ? "other factors" : "same factors");
        EXPECT_EQ(chain.player.Count("OnCaesuraStop"), 1);
    }
}

TEST(OutputChain, aCuedStartPlaysExactlyWhatTheSameStartPlaysUncued) {
    // The stretcher's start (its whole look-ahead) done while stopped is taken
    // by a start at that place with those factors; a cue the start cannot use
    // (playback moved, the factors changed) is dropped. Either way the start
    // plays exactly what it plays without a cue.
    constexpr long long kFrames = kSegment * 12;
    constexpr long long kStart = kSegment * 5 + 77;
    struct Case {
        const char* name;
        std::function<void(Chain&)> afterCue;
        bool taken;
    };
    const Case cases[] = {
        {"started where it was cued", [](Chain&) {}, true},
        {"moved after the cue", [](Chain& c) { c.player.Seek(kStart + 1000, false); }, false},
        {"other factors after the cue", [](Chain& c) { c.player.SetFactorsFrom(0, 0.9, 2); }, false},
        {"the cue dropped (the player's song changed)", [](Chain& c) { c.filter.DropCue(); }, false},
    };
    for (const Case& c : cases) {
        std::vector<short> heard[2];
        for (int cued = 0; cued < 2; ++cued) {
            Chain chain(Song(kFrames));
            chain.player.SetFactorsFrom(0, 0.8, 2);
            chain.Play();
            chain.output->PlaySegment();
            chain.filter.Stop(true);
            chain.player.Seek(kStart, false);
            if (cued) {
                chain.filter.CueStart();
                EXPECT_TRUE(chain.filter.HasCue()) << c.name;
            }
            c.afterCue(chain);
            const size_t before = chain.output->Heard().size();
            chain.Play();
            chain.output->PlayUntilStopped();
            EXPECT_FALSE(chain.filter.HasCue()) << c.name;
            EXPECT_EQ(chain.filter.GetCuesTaken(), cued && c.taken ? 1 : 0) << c.name;
            const auto& all = chain.output->Heard();
            heard[cued].assign(all.begin() + static_cast<long>(before), all.end());
        }
        ASSERT_GT(heard[0].size(), static_cast<size_t>(kSegment * 2 * 4)) << c.name;
        EXPECT_EQ(heard[1], heard[0]) << c.name;
    }
}
