// The tests' own sound server, started while its PulseAudio layer takes the
// connection and never answers (as a PipeWire restarted on a loaded machine
// did: its "pactl info" unanswered for good): the start gives up within its
// bound and says which step did not answer, so the test that started it fails
// with that reason instead of holding its test program until it is killed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/own_sound_server.h"

namespace {

using namespace std::chrono_literals;

// Puts a "pactl" first on PATH that connects nowhere and never returns, and
// takes it away again.
class UnansweredClient {
public:
    UnansweredClient()
    {
        char pattern[] = "/tmp/vell-unanswered.XXXXXX";
        folder_ = mkdtemp(pattern) ? pattern : "";
        const std::string tool = folder_ + "/pactl";
        std::ofstream(tool) << "#!/bin/sh\nexec sleep 600\n";
        chmod(tool.c_str(), 0755);
        path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (folder_ + ":" + path_).c_str(), 1);
    }
    ~UnansweredClient()
    {
        setenv("PATH", path_.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::string folder_;
    std::string path_;
};

TEST(OwnSoundServer, aServerThatNeverAnswersFailsItsStartWithinTheBoundAndSaysWhy)
{
    if (!player_test::OwnSoundServer::Available())
        GTEST_FAIL() << "this test starts a sound server of its own and needs its programs and parec";
    UnansweredClient unanswered;
    player_test::OwnSoundServer server("vell_unanswered_sink");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.Start(3s)) << "a server that never answered was taken as started";
    const auto took = std::chrono::steady_clock::now() - started;
    // The bound, and a moment for the processes of the last try to end.
    EXPECT_LT(took, 5s) << "the start waited past its bound";
    EXPECT_NE(server.StartFailure().find("did not answer within 3 s"), std::string::npos)
        << "the failure does not say which step went unanswered: " << server.StartFailure();
}

}  // namespace
