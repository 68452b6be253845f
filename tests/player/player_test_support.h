#pragma once
// A player over a generated show, with what the test needs to hear it.

#include <gtest/gtest.h>

#include <memory>

#include "support/player_probe.h"
#include "support/recording.h"
#include "support/test_show.h"
#include "vell_player/ad2_audio_interface.h"

namespace player_test {

inline std::string Bar(int songIndex, int bar, int halfSteps = 0)
{
    std::string label = "s" + std::to_string(songIndex) + "b" + std::to_string(bar);
    if (halfSteps != 0)
        label += (halfSteps > 0 ? "+" : "") + std::to_string(halfSteps);
    return label;
}

inline std::vector<Tone> BarTones(int songs, int bars, std::vector<int> halfSteps = {0})
{
    std::vector<Tone> tones;
    for (int s = 0; s < songs; ++s)
        for (int b = 1; b <= bars; ++b)
            for (int h : halfSteps)
                tones.push_back({Bar(s, b, h), ToneOf(s, b) * std::pow(2.0, h / 12.0)});
    return tones;
}

inline std::vector<std::string> Bars(int songIndex, std::vector<int> bars)
{
    std::vector<std::string> labels;
    for (int b : bars)
        labels.push_back(Bar(songIndex, b));
    return labels;
}

// Ticks of the start of bar `bar` (1-based).
inline unsigned BarTick(int bar)
{
    return unsigned(bar - 1) * kTicksPerBar;
}

#define REQUIRE_TEST_SINK()                                                          \
    if (!player_test::SinkRecorder::Available())                                     \
        GTEST_SKIP() << "no PulseAudio test sink (run through tools/test)";

struct Session {
    explicit Session(std::vector<SongSpec> songs, vell::player::PlayerOptions options = {})
        : show(std::move(songs)), osc(std::make_shared<OscProbe>()), options_(std::move(options))
    {
        if (SinkRecorder::Available()) {
            sink = std::make_unique<PrivateSink>();
            if (!std::getenv("VELL_PLAYER_SHARED_SINK"))
                options_.outputDeviceUid = sink->name();
        }
    }
    // Makes the player; its first song's audio loads beside, as after a change.
    // With `awaitFirstSong`, returns once that song is loaded (or found unplayable).
    void Open(bool awaitFirstSong = true)
    {
        player = std::shared_ptr<Interface>(vell::CreatePlayer(show.folder(), show.dataFolder(), osc, options_));
        if (awaitFirstSong)
            EXPECT_TRUE(log.WaitFor(15, {}, 20000)) << "the first song was never loaded";
    }
    ~Session()
    {
        if (player)
            player->Shutdown();
    }
    TestShow show;
    std::unique_ptr<PrivateSink> sink;
    std::shared_ptr<OscProbe> osc;
    NotificationLog log;
    std::shared_ptr<Interface> player;

private:
    vell::player::PlayerOptions options_;
};

// Plays the current song from its start to its end and returns what was heard.
inline std::vector<ToneRun> PlayThrough(Session& session, const std::vector<Tone>& tones, int timeoutMs = 20000)
{
    SinkRecorder recorder(std::getenv("VELL_PLAYER_SHARED_SINK") ? std::string(std::getenv("VELL_TEST_SINK")) : session.sink->name());
    session.log.Clear();
    session.player->Play();
    EXPECT_TRUE(session.log.WaitFor(1, {}, timeoutMs)) << "playback did not end";
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return HeardTones(recorder.Stop(), tones);
}

}  // namespace player_test
