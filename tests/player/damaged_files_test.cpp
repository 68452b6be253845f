// The player on a damaged show folder: a song whose audio is missing or not
// audio, and the leftovers of an edit-log save killed while it wrote.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cl/events.h"
#include "player_test_support.h"
#include "vell/file_helpers.h"

namespace {

using namespace player_test;
namespace fs = std::filesystem;

std::vector<SongSpec> ThreeSongs()
{
    return {{"1", "First", 4}, {"2", "Second", 4}, {"3", "Third", 4}};
}

void Damage(const std::string& path, bool remove)
{
    if (remove) {
        fs::remove(path);
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 20000; ++i)
        out.put(char(i * 7919 % 251));
}

TEST(DamagedSongFiles, aSongThatCannotBeReadIsCurrentAllTheSameSaysWhyAndIsSteppedPast)
{
    for (bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "not audio");
        Session session(ThreeSongs());
        Damage(session.show.folder() + "/data/song1.ogg", missing);
        Damage(session.show.folder() + "/data/song2.ogg", missing);
        ASSERT_NO_THROW(session.Open()) << "a song's audio never keeps the show from opening";

        EXPECT_EQ(session.player->GetCurrentSongNumber(), "1");
        const std::string problem = session.player->GetSongProblem();
        EXPECT_NE(problem.find("Song 1 \"First\""), std::string::npos) << problem;
        EXPECT_NE(problem.find("data/song1.ogg"), std::string::npos) << problem;
        EXPECT_NE(problem.find(missing ? "is missing" : "cannot be read"), std::string::npos) << problem;
        EXPECT_EQ(problem.find(".cpp"), std::string::npos) << "the engine's source line stays in the trace";

        // Play on it reports again and changes nothing.
        try {
            session.player->Play();
            ADD_FAILURE() << "Play on a song that cannot be read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), problem);
        }
        EXPECT_FALSE(session.player->GetIsPlaying());

        // Next lands on song 2, which cannot be read either: current, reported once.
        session.log.Clear();
        EXPECT_THROW(session.player->NextSong(), std::runtime_error);
        EXPECT_EQ(session.player->GetCurrentSongNumber(), "2");
        EXPECT_TRUE(session.log.WaitFor(15, {}, 2000)) << "song loaded is reported";
        EXPECT_NE(session.player->GetSongProblem().find("data/song2.ogg"), std::string::npos);

        // Next again reaches the song after it, which plays.
        EXPECT_NO_THROW(session.player->NextSong());
        EXPECT_EQ(session.player->GetCurrentSongNumber(), "3");
        EXPECT_EQ(session.player->GetSongProblem(), "");
        if (SinkRecorder::Available()) {
            EXPECT_NO_THROW(session.player->Play());
            EXPECT_TRUE(session.player->GetIsPlaying());
            session.player->Stop();
        }
        // Prev steps back onto it and reports it again.
        EXPECT_THROW(session.player->PrevSong(), std::runtime_error);
        EXPECT_EQ(session.player->GetCurrentSongNumber(), "2");
    }
}

TEST(DamagedSongFiles, aSongFilePutBackPlaysOnTheNextPlay)
{
    REQUIRE_TEST_SINK();
    Session session(ThreeSongs());
    const std::string file = session.show.folder() + "/data/song1.ogg";
    fs::rename(file, file + ".away");
    session.Open();
    EXPECT_THROW(session.player->Play(), std::runtime_error);
    fs::rename(file + ".away", file);
    EXPECT_NO_THROW(session.player->Play());
    EXPECT_TRUE(session.player->GetIsPlaying());
    EXPECT_EQ(session.player->GetSongProblem(), "");
    session.player->Stop();
}

// A save killed while it writes leaves its temporary file; the next load removes
// it, and only it: a save still in progress (its lock held), other files'
// temporaries and the edit logs themselves stay.
TEST(DamagedSongFiles, aSaveKilledWhileWritingLeavesNothingBehindAfterTheNextLoad)
{
    Session session(ThreeSongs());
    auto event = std::make_shared<CL::Marker>(BarTick(2), "Kept", "marker-1");
    session.show.WriteLog(TestShow::LogWith("1", {event}), 1, 0);
    session.show.WriteLog(TestShow::LogWith("1", {event}), 1, 1);
    const fs::path folder = session.show.folder();
    std::string newest;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find("-1.1.logdata") != std::string::npos)
            newest = entry.path().filename().string();
    ASSERT_FALSE(newest.empty());
    const std::string base = newest.substr(0, newest.size() - std::string("-1.1.logdata").size());
    const std::string killedSave = (folder / (base + "-1.2.logdata")).string();

    // The child writes a large log the way a save does and is killed while writing.
    fs::path leftover;
    for (int attempt = 0; attempt < 5 && leftover.empty(); ++attempt) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::vector<unsigned char> bytes(size_t(400) << 20, '{');
            vell::WriteBinaryFile(bytes, killedSave);
            _exit(0);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (leftover.empty() && std::chrono::steady_clock::now() < deadline) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                std::error_code error;
                if (name.rfind(base + "-1.2.logdata.tmp-", 0) == 0 && fs::file_size(entry.path(), error) > (1u << 20))
                    leftover = entry.path();
            }
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (!fs::exists(leftover) || fs::exists(killedSave)) {
            // The write finished before the kill: try again.
            fs::remove(killedSave);
            leftover.clear();
        }
    }
    ASSERT_FALSE(leftover.empty()) << "the save was never caught while writing";
    ASSERT_TRUE(fs::exists(leftover));

    // A save in progress elsewhere holds its lock; another file's temporary is no log's.
    const fs::path inProgress = folder / (base + "-1.3.logdata.tmp-Ab12Cd");
    const fs::path otherFile = folder / "AlbumArtwork.jpg.tmp-Zz99Yy";
    std::ofstream(inProgress) << "{";
    std::ofstream(otherFile) << "jpeg";
    const int held = ::open(inProgress.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    session.Open();
    EXPECT_FALSE(fs::exists(leftover)) << "the killed save's temporary is removed";
    EXPECT_TRUE(fs::exists(inProgress)) << "a save in progress keeps its temporary";
    EXPECT_TRUE(fs::exists(otherFile)) << "only edit-log temporaries are removed";
    EXPECT_EQ(session.player->GetLogVersion(), "1.1") << "the newest valid log is loaded";
    EXPECT_FALSE(fs::exists(killedSave));
    EXPECT_TRUE(fs::exists(folder / newest));
    ::close(held);
}

}  // namespace
