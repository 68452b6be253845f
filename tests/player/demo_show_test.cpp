// The player on the demo show that the demo-show maker writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "player_test_support.h"
#include "tl/timeline_sequence.h"

namespace {

using namespace player_test;
using namespace std::chrono_literals;

TEST(DemoShow, loadsAndPlaysItsSongsWithTheirPositionsReported)
{
    REQUIRE_TEST_SINK();
    // The maker is built next to this test program.
    std::string maker = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "make-demo-show").string();
    if (!std::filesystem::exists(maker))
        GTEST_SKIP() << "no demo-show maker built";
    // mkdtemp writes the folder's name over the X's, so the pattern is a writable array and root
    // is copied from it only afterwards.
    char pattern[] = "/tmp/vell-demo.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string root = pattern;
    // The single quotes keep a path with spaces whole in the shell; 0 means the maker ran and
    // succeeded.
    ASSERT_EQ(std::system(("'" + maker + "' '" + root + "/show' >/dev/null").c_str()), 0);

    auto osc = std::make_shared<OscProbe>();
    NotificationLog log;
    std::filesystem::create_directories(root + "/data");
    PrivateSink sink;
    vell::player::PlayerOptions options;
    options.outputDeviceUid = sink.name();
    auto player = std::shared_ptr<Interface>(vell::CreatePlayer(root + "/show", root + "/data", osc, options));
    auto songs = player->GetSongNamesBySongNumber();
    ASSERT_GE(songs.size(), 2u);
    EXPECT_EQ(player->GetCurrentSongNumber(), songs.begin()->first);

    // Recording starts before Play so that the song's opening is in the frames.
    SinkRecorder recorder(sink.name());
    player->Play();
    ASSERT_TRUE(log.WaitFor(0));
    std::this_thread::sleep_for(1500ms);
    player->Stop();
    auto frames = recorder.Stop();
    double energy = 0;
    for (short s : frames)
        energy += double(s) * s;
    // The root mean square over the whole recording, silence included: a steady level of 300 would
    // just miss. With no frames the divisor is 1, so the result is 0 and the check fails cleanly.
    EXPECT_GT(std::sqrt(energy / std::max<size_t>(1, frames.size())), 300.0) << "nothing was heard";
    // 25 entries over 1.5 s of play are about one every 60 ms.
    EXPECT_GE(log.Of(13).size(), 25u);
    EXPECT_FALSE(log.Of(10).empty());
    EXPECT_GT(player->GetTickIndex(), 0u);

    player->NextSong();
    EXPECT_EQ(player->GetCurrentSongNumber(), std::next(songs.begin())->first);
    EXPECT_TRUE(log.WaitFor(15, [&](const Notification& n) { return n.text == std::next(songs.begin())->first; }, 100));
    // Every song's bars are there for the tools.
    for (const auto& [number, title] : songs)
        EXPECT_GT(player->GetBarsBeats(number).size(), 0u) << number;
    // The player is shut down before the folders it was given are removed.
    player->Shutdown();
    std::filesystem::remove_all(root);
}

}  // namespace
