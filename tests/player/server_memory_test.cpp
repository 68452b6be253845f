// The sound server is given the program's audio as bytes, never as memory of
// the program's own: a PulseAudio server that maps a client's memory frees it
// as the client's connection closes while its sink thread may still drop
// blocks of it (a recorder of the sink's monitor holds them), and that race
// crashes the server. Seen here as what the server maps: while the program
// plays, no memory the server did not map before.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <thread>

#include "support/own_sound_server.h"
#include "player_test_support.h"

namespace {

using namespace player_test;
using namespace std::chrono_literals;

constexpr const char* kSink = "vell_memory_sink";

// The shared-memory files a process has mapped, by inode.
std::set<std::string> MappedMemfds(pid_t pid)
{
    std::set<std::string> inodes;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/memfd:") == std::string::npos)
            continue;
        // address perms offset device inode path
        std::istringstream fields(line);
        std::string address, perms, offset, device, inode;
        fields >> address >> perms >> offset >> device >> inode;
        inodes.insert(inode);
    }
    return inodes;
}

TEST(ServerMemory, theServerMapsNoMemoryOfTheProgramWhileItPlaysAndTheSongIsHeard)
{
    if (!OwnSoundServer::Available())
        GTEST_FAIL() << "this test starts a sound server of its own and needs pulseaudio and parec";
    OwnSoundServer server(kSink);
    ASSERT_TRUE(server.Start()) << "the test's own sound server did not start";
    if (server.IsPipeWire())
        GTEST_SKIP() << "PipeWire's layer for PulseAudio clients maps no client memory of this kind";
    const pid_t serverPid = server.ServingProcesses().front();

    // The recorder connects first: what it shares with the server is in the baseline.
    SinkRecorder recorder(kSink);
    const std::set<std::string> before = MappedMemfds(serverPid);
    {
        vell::player::PlayerOptions options;
        options.outputDeviceUid = kSink;
        TestShow show({{"1", "One", 24, 0, 0, 2, true}});
        std::shared_ptr<Interface> player(
            vell::CreatePlayer(show.folder(), show.dataFolder(), std::make_shared<OscProbe>(), options));
        player->Play();
        std::set<std::string> added;
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(150ms);
            for (const std::string& inode : MappedMemfds(serverPid))
                if (!before.count(inode))
                    added.insert(inode);
        }
        EXPECT_TRUE(player->GetIsPlaying());
        player->Stop();
        player->Shutdown();
        EXPECT_TRUE(added.empty()) << "the server mapped " << added.size()
                                   << " shared memory file(s) of the program while it played";
    }
    const std::vector<short> frames = recorder.Stop();
    EXPECT_GE(HeardSweepStart(frames), 0.0) << "the song was not heard";
}

}  // namespace
