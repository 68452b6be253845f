// The player on a damaged show folder: a song whose audio is missing, not audio,
// absent after its headers or damaged part-way, and the leftovers of an edit-log
// save killed while it wrote.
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
#include "ogg_cut.h"
#include "ogg_writer.h"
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
            // A Play made while the song loads starts once it is there.
            EXPECT_NO_THROW(session.player->Play());
            EXPECT_TRUE(session.log.WaitFor(0, {}, 5000));
            EXPECT_TRUE(session.player->GetIsPlaying());
            session.player->Stop();
        }
        // Prev steps back onto it and reports it again.
        EXPECT_THROW(session.player->PrevSong(), std::runtime_error);
        EXPECT_EQ(session.player->GetCurrentSongNumber(), "2");
    }
}

// Keeps the song file's pages up to `frames` (0: its headers alone), then 200,000 random bytes.
void CutAfterFrames(const std::string& path, long long frames, bool thenRandomBytes = true)
{
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes.resize(vell_test::OggCutAfterFrames(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), frames));
    unsigned state = 7;
    for (int i = 0; thenRandomBytes && i < 200000; ++i)
        bytes.push_back(char((state = state * 1103515245u + 12345u) >> 16));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool SaysItCannotBePlayed(const Notification& n)
{
    return n.text.find("cannot be played") != std::string::npos;
}

// Good headers and no audio after them: the song cannot be played, and says so as a
// missing song does; the playlist's record names it.
TEST(DamagedSongFiles, aSongWithoutAudioAfterItsHeadersCannotBePlayedAndSaysWhy)
{
    Session session(ThreeSongs());
    CutAfterFrames(session.show.folder() + "/data/song1.ogg", 0, false);
    CutAfterFrames(session.show.folder() + "/data/song2.ogg", 0);
    ASSERT_NO_THROW(session.Open());

    const std::string problem = session.player->GetSongProblem();
    EXPECT_EQ(problem.rfind("Song 1 \"First\" cannot be played: its audio file holds no audio after its headers (", 0), 0u)
        << problem;
    EXPECT_NE(problem.find("File: data/song1.ogg"), std::string::npos) << problem;
    try {
        session.player->Play();
        ADD_FAILURE() << "Play on a song without audio";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), problem);
    }
    EXPECT_FALSE(session.player->GetIsPlaying());
    // Song 2's headers read: it is found out when its audio is read, beside the
    // caller, and the stop report says so.
    session.log.Clear();
    EXPECT_NO_THROW(session.player->NextSong());
    EXPECT_TRUE(session.log.WaitFor(1, SaysItCannotBePlayed, 5000));
    EXPECT_EQ(session.log.Of(1).back().text, session.player->GetSongProblem());
    EXPECT_NE(session.player->GetSongProblem().find("holds no audio after its headers (200000 bytes there"),
              std::string::npos)
        << session.player->GetSongProblem();
    const auto problems = session.player->GetSongProblems();
    EXPECT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems.count("3"), 0u);
    for (const char* song : {"1", "2"})
        EXPECT_EQ(problems.count(song) ? problems.at(song).rfind("its audio file holds no audio after its headers (", 0)
                                       : std::string::npos,
                  0u)
            << song;
    EXPECT_NO_THROW(session.player->NextSong());
    EXPECT_EQ(session.player->GetSongProblem(), "");
}

// Audio that breaks off in damage (the song's last readable page ends it) plays as far
// as it decodes: a notice says so once it is found, and the stop where the damage
// begins says it again, whether the song is loaded or run on into (its decode then
// runs while the song before plays). Nothing stops without a word, and an edit past
// the damage (a caesura there) holds nothing.
TEST(DamagedSongFiles, aSongDamagedPartWayPlaysWhatDecodedAndSaysWhereItStops)
{
    REQUIRE_TEST_SINK();
    constexpr long long kFourBars = 4 * kRate / 2;
    {
        SCOPED_TRACE("loaded");
        Session session({{"1", "First", 8}, {"2", "Second", 4}});
        CutAfterFrames(session.show.folder() + "/data/song1.ogg", kFourBars);
        session.show.WriteLog(TestShow::LogWith("1", {std::make_shared<CL::Caesura>(BarTick(7), "N", 300u)}));
        session.Open();
        EXPECT_EQ(session.player->GetSongProblem(), "") << "what decoded plays";
        ASSERT_TRUE(session.log.WaitFor(23, {}, 5000)) << "the load says so";
        const std::string said = session.log.Of(23).back().text;
        EXPECT_EQ(said.rfind("Song 1 \"First\": its audio file is damaged after 0:0", 0), 0u) << said;
        EXPECT_NE(said.find("(200000 bytes there do not read as Ogg pages); only the audio before that plays."),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("File: data/song1.ogg"), std::string::npos) << said;
        EXPECT_EQ(session.player->GetSongProblems().count("1"), 1u);

        const auto runs = PlayThrough(session, BarTones(1, 8));
        const auto heard = Labels(runs);
        ASSERT_FALSE(heard.empty()) << Describe(runs);
        EXPECT_EQ(heard.front(), Bar(0, 1)) << Describe(runs);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), Bar(0, 5)), 0) << "nothing past the damage: " << Describe(runs);
        const auto stops = session.log.Of(1);
        ASSERT_FALSE(stops.empty());
        EXPECT_EQ(stops.back().text, said) << "the stop at the damage says why";
        EXPECT_TRUE(session.log.Of(2).empty()) << "no hold at the caesura past the damage";
        EXPECT_FALSE(session.player->GetIsPlaying());
    }
    {
        SCOPED_TRACE("run on into");
        Session session({{"1", "First", 2, 1}, {"2", "Second", 8}});
        CutAfterFrames(session.show.folder() + "/data/song2.ogg", kFourBars);
        session.Open();
        const auto runs = PlayThrough(session, BarTones(2, 8));
        const auto heard = Labels(runs);
        EXPECT_NE(std::find(heard.begin(), heard.end(), Bar(1, 1)), heard.end()) << Describe(runs);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), Bar(1, 5)), 0) << Describe(runs);
        EXPECT_EQ(session.player->GetCurrentSongNumber(), "2");
        const auto stops = session.log.Of(1);
        ASSERT_FALSE(stops.empty());
        EXPECT_EQ(stops.back().text.rfind("Song 2 \"Second\": its audio file is damaged after", 0), 0u)
            << stops.back().text;
        EXPECT_EQ(session.player->GetSongProblems().count("2"), 1u);
    }
}

// A song whose last page says 1:00 while its pages hold 3 h 30 min: the page's
// length bounds nothing. Loaded, it is named unplayable with the reason a song that
// says it is that long gets, once, when the walk beside its decode has counted its
// pages; Play then says so at once and decodes nothing again.
TEST(DamagedSongFiles, aLastPageThatUnderstatesTheLengthIsRefusedOnceAndNotDecodedAgain)
{
    REQUIRE_TEST_SINK();
    Session session(ThreeSongs());
    vell_test::WriteSilentOggVorbis(session.show.folder() + "/data/song2.ogg", 210LL * 60 * kRate, 2, kRate,
                                    60LL * kRate);
    session.Open();
    EXPECT_EQ(session.player->GetSongProblems().count("2"), 0u) << "its last page passes the check at the start";
    session.log.Clear();
    session.player->LoadSong("2");
    session.player->Play();
    ASSERT_TRUE(session.log.WaitFor(1, SaysItCannotBePlayed, 60000)) << "the song was never refused";
    const std::string said = session.log.Of(1).back().text;
    EXPECT_EQ(said.rfind("Song 2 \"Second\" cannot be played: its audio lasts 3:", 0), 0u) << said;
    EXPECT_NE(said.find("more than the 2 GiB a song may take.\n\nFile: data/song2.ogg"), std::string::npos) << said;
    EXPECT_EQ(session.player->GetSongProblem(), said);
    EXPECT_FALSE(session.player->GetIsPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int refusals = 0;
    for (const Notification& n : session.log.Of(1))
        refusals += SaysItCannotBePlayed(n) ? 1 : 0;
    EXPECT_EQ(refusals, 1) << "named more than once";

    for (int play = 0; play < 3; ++play) {
        const auto asked = std::chrono::steady_clock::now();
        try {
            session.player->Play();
            ADD_FAILURE() << "Play on a song refused";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), said);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500)) << "decoded again";
    }
    EXPECT_EQ(session.player->GetSongProblems()["2"], said.substr(said.find("its audio lasts"),
                                                                  said.find(".\n\nFile") - said.find("its audio lasts")));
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
    session.log.Clear();
    EXPECT_NO_THROW(session.player->Play());
    EXPECT_TRUE(session.log.WaitFor(0, {}, 5000));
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
