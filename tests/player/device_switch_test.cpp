// The output device switched while the song plays, or between a Play and its
// first sound, as the Audio Manager does: the real player on two private null
// sinks of the test server, both recorded at their monitors.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

#include "player_test_support.h"

namespace {

using namespace player_test;
using namespace std::chrono_literals;

constexpr int kBars = 40;  // 20 s of a tone a bar

// Seconds the recording sounds a bar of the song.
double SecondsSounding(const std::vector<ToneRun>& runs)
{
    double seconds = 0;
    for (const ToneRun& run : runs)
        if (!run.label.empty())
            seconds += run.duration;
    return seconds;
}

int BarNumberOf(const std::string& label)
{
    const size_t b = label.find('b');
    return b == std::string::npos ? -1 : std::stoi(label.substr(b + 1));
}

TEST(DeviceSwitch, theSongGoesOnOnTheNewDeviceFromWhereItWasHeard)
{
    REQUIRE_TEST_SINK();
    struct Case {
        const char* name;
        std::chrono::milliseconds afterPlay;  // when the switch comes
    } cases[] = {
        {"between the Play and its first sound", 0ms},
        {"while the song plays", 1500ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session({{"1", "One", kBars}});
        PrivateSink other;
        session.Open();
        SinkRecorder first(session.sink->name());
        SinkRecorder second(other.name());
        session.log.Clear();
        session.player->Play();
        std::this_thread::sleep_for(c.afterPlay);
        const unsigned tickAtSwitch = session.player->GetTickIndex();
        session.player->SetOutputDeviceUid(other.name().c_str());
        std::this_thread::sleep_for(2500ms);
        EXPECT_TRUE(session.player->GetIsPlaying()) << "the switch stopped playback";
        EXPECT_EQ(session.player->GetOutputDeviceUid(), other.name());
        EXPECT_TRUE(session.log.Of(1).empty()) << "the window was told of a stop";
        session.player->Stop();
        std::this_thread::sleep_for(300ms);
        const std::vector<ToneRun> before = HeardTones(first.Stop(), BarTones(1, kBars));
        const std::vector<ToneRun> after = HeardTones(second.Stop(), BarTones(1, kBars));

        // The new device plays the song on for the time left (2.5 s, less its start).
        EXPECT_GT(SecondsSounding(after), 1.8) << "on the new device: " << Describe(after);
        const std::vector<std::string> heard = Labels(after);
        if (heard.empty()) {
            ADD_FAILURE() << "nothing was heard on the new device";
            continue;
        }
        // From where it was heard, not from the top: the bar playing at the switch, or the next.
        const int barAtSwitch = int(tickAtSwitch / kTicksPerBar) + 1;
        EXPECT_GE(BarNumberOf(heard.front()), std::max(1, barAtSwitch - 1)) << Describe(after);
        EXPECT_LE(BarNumberOf(heard.front()), barAtSwitch + 1) << Describe(after);
        // The old device falls silent; playing before the switch it sounded up to it.
        EXPECT_LT(SecondsSounding(before), std::chrono::duration<double>(c.afterPlay).count() + 0.4)
            << "on the device before: " << Describe(before);
    }
}

}  // namespace
