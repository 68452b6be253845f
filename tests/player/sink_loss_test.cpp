// The output that plays goes away while the sound server stays (an interface
// unplugged): the connection is whole, so this is no lost server. With another
// output there the sound goes on there from where it stopped, and a notice that
// blocks nothing says once which output went away and where the sound went,
// and once the chosen output is plugged in again the sound goes back to it;
// with none, the player says there is no output, and Play plays once one is
// there. A hold at a caesura is kept across the move, and nothing already
// heard is heard again; other outputs coming and going change nothing. The
// server is this test's own, of the kind the test command runs; the
// outputs are null sinks loaded and unloaded on it, recorded from their monitors.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <thread>

#include "cl/events.h"
#include "notify/gui_dispatcher.h"
#include "support/own_sound_server.h"
#include "player_test_support.h"

namespace {

using namespace player_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kFirst = "vell_sinkloss_first";  // the server's own sink
constexpr const char* kStage = "vell_sinkloss_stage";  // the output chosen, unloaded while it plays
constexpr const char* kStageDescription = "Stage_Left_Interface";
constexpr const char* kLater = "vell_sinkloss_later";  // plugged in once none is left

// What the engine tells the window, and the stops it asks for.
struct EngineProbe {
    EngineProbe()
    {
        notify::guiDispatcher.SubscribeOutputNotice(this, [this](const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            notices.push_back(text);
        });
        notify::guiDispatcher.SubscribeUnrecoverablePlaybackError(this, [this](const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            errors.push_back(text);
        });
    }
    ~EngineProbe() { notify::guiDispatcher.Unsubscribe(this); }
    std::vector<std::string> Notices()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return notices;
    }
    std::vector<std::string> Errors()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return errors;
    }
    std::mutex mutex;
    std::vector<std::string> notices;
    std::vector<std::string> errors;
};

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

double FirstSoundSeconds(const std::vector<short>& frames)
{
    for (size_t i = 0; i < frames.size() / 2; ++i)
        if (std::abs(int(frames[2 * i])) > 1000)
            return double(i) / kRate;
    return -1;
}

class SinkLoss : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OwnSoundServer::Available())
            GTEST_FAIL() << "this test starts a sound server of its own and needs its programs and parec";
        ASSERT_TRUE(server.Start()) << "the test's own sound server did not start";
        pactl = "pactl -s " + server.Address() + " ";
    }
    void TearDown() override
    {
        if (player)
            player->Shutdown();
        player.reset();
    }
    // Loads a null sink; its module's index, or -1.
    int LoadSink(const std::string& name, const std::string& description = {})
    {
        std::string command = pactl + "load-module module-null-sink sink_name=" + name + " rate=48000 channels=2";
        if (!description.empty())
            command += " sink_properties=device.description=" + description;
        const std::string index = Output(command + " 2>/dev/null");
        return index.empty() ? -1 : std::atoi(index.c_str());
    }
    bool UnloadModule(int index)
    {
        return std::system((pactl + "unload-module " + std::to_string(index) + " >/dev/null 2>&1").c_str()) == 0;
    }
    // Unloads the module that made the sink of that name.
    bool UnloadSink(const std::string& name)
    {
        std::istringstream modules(Output(pactl + "list short modules"));
        for (std::string line; std::getline(modules, line);)
            if (line.find("module-null-sink") != std::string::npos &&
                line.find("sink_name=" + name) != std::string::npos)
                return std::system((pactl + "unload-module " + line.substr(0, line.find('\t')) + " >/dev/null 2>&1")
                                       .c_str()) == 0;
        return false;
    }
    void StartPlayer(const std::string& device)
    {
        vell::player::PlayerOptions options;
        options.outputDeviceUid = device;
        player = std::shared_ptr<Interface>(
            vell::CreatePlayer(show.folder(), show.dataFolder(), std::make_shared<OscProbe>(), options));
    }
    // Plays until a bar and a half has been heard; false when it did not play.
    bool PlayIntoTheSong()
    {
        player->Play();
        for (int waited = 0; player->GetTickIndex() < kTicksPerBar * 3 / 2 && waited < 8000; waited += 20)
            std::this_thread::sleep_for(20ms);
        return player->GetTickIndex() >= kTicksPerBar * 3 / 2;
    }

    OwnSoundServer server{kFirst};
    std::string pactl;
    TestShow show{{{"1", "One", 24, 0, 0, 2, true}}};
    NotificationLog log;
    EngineProbe engine;
    std::shared_ptr<Interface> player;
};

TEST_F(SinkLoss, theSoundGoesOnOnTheOtherOutputFromWhereItStoppedAndBackWhenTheChosenOneReturns)
{
    ASSERT_GE(LoadSink(kStage, kStageDescription), 0) << "the stage output could not be made";
    StartPlayer(kStage);
    SinkRecorder stage(kStage, 10, server.Address());
    ASSERT_TRUE(PlayIntoTheSong()) << "the song did not play";
    SinkRecorder other(kFirst, 10, server.Address());
    log.Clear();
    const unsigned before = player->GetTickIndex();
    ASSERT_TRUE(UnloadSink(kStage)) << "the stage output could not be taken away";
    // pactl takes a while to list the modules and unload one on a loaded
    // machine: the sound stood somewhere between the two readings when it went.
    const unsigned unloaded = player->GetTickIndex();
    std::this_thread::sleep_for(3000ms);
    EXPECT_TRUE(player->GetIsPlaying()) << "playback stopped when its output went away";
    const std::vector<short> heard = other.Stop();
    (void)stage.Stop();
    const size_t toldBeforeReturn = engine.Notices().size();

    // The chosen output is plugged in again: the sound goes back to it.
    ASSERT_GE(LoadSink(kStage, kStageDescription), 0) << "the stage output could not be made again";
    SinkRecorder back(kStage, 10, server.Address());
    std::this_thread::sleep_for(2500ms);
    EXPECT_TRUE(player->GetIsPlaying()) << "playback stopped when its output came back";
    player->Stop();
    std::this_thread::sleep_for(200ms);
    const double backAt = FirstSoundSeconds(back.Stop());
    EXPECT_GE(backAt, 0.0) << "the sound did not go back to the chosen output";
    EXPECT_LT(backAt, 1.5) << "the sound went back to the chosen output late";
    const auto allNotices = engine.Notices();
    ASSERT_EQ(allNotices.size(), toldBeforeReturn + 1) << "the return was not said exactly once";
    EXPECT_NE(allNotices.back().find("is back"), std::string::npos) << allNotices.back();
    EXPECT_NE(allNotices.back().find(kStageDescription), std::string::npos) << allNotices.back();

    const double heardFrom = HeardSweepStart(heard);
    ASSERT_GE(heardFrom, 0.0) << "nothing was heard on the output that is left";
    std::cout << "heard on the other output from " << heardFrom << " s of the song (the sound stood at "
              << before / 1920.0 << "-" << unloaded / 1920.0 << " s when its output went away), first sound "
              << FirstSoundSeconds(heard) << " s into the recording" << std::endl;
    EXPECT_GE(heardFrom, before / 1920.0 - 0.2) << "the sound went back before where it stopped";
    EXPECT_LE(heardFrom, unloaded / 1920.0 + 0.4) << "the sound did not go on from where it stopped";
    EXPECT_LT(FirstSoundSeconds(heard), 1.5) << "the sound came back late";

    const auto notices = engine.Notices();
    ASSERT_EQ(toldBeforeReturn, 1u) << "the change was not said exactly once";
    EXPECT_NE(notices[0].find(kStageDescription), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("went away"), std::string::npos) << notices[0];
    EXPECT_TRUE(engine.Errors().empty()) << "a lost output was told as an error: " << engine.Errors().front();
    for (const auto& stop : log.Of(1))
        EXPECT_EQ(stop.text, "") << "playback was stopped with an error";
}

TEST_F(SinkLoss, withNoOutputLeftThePlayerSaysSoAndPlaysOnceOneIsThere)
{
    ASSERT_GE(LoadSink(kStage, kStageDescription), 0) << "the stage output could not be made";
    ASSERT_TRUE(UnloadSink(kFirst)) << "the server's own output could not be taken away";
    StartPlayer(kStage);
    ASSERT_TRUE(PlayIntoTheSong()) << "the song did not play";
    log.Clear();
    ASSERT_TRUE(UnloadSink(kStage)) << "the stage output could not be taken away";
    std::this_thread::sleep_for(300ms);
    if (!Output(pactl + "list short sinks").empty())
        GTEST_SKIP() << "this server keeps an output of its own when the last one goes: "
                     << Output(pactl + "list short sinks");

    ASSERT_TRUE(log.WaitFor(1, [](const Notification& n) { return !n.text.empty(); }, 4000))
        << "the player did not say that there is no output";
    const std::string said = log.Of(1).back().text;
    std::cout << "said: " << said << std::endl;
    EXPECT_NE(said.find("no sound output"), std::string::npos) << said;
    EXPECT_EQ(said.find("Unrecoverable"), std::string::npos) << said;
    EXPECT_EQ(said.find("connection"), std::string::npos) << said;
    EXPECT_FALSE(player->GetIsPlaying());

    // An output is plugged in: the next Play plays on it.
    ASSERT_GE(LoadSink(kLater), 0) << "the later output could not be made";
    std::system((pactl + "set-default-sink " + kLater + " >/dev/null 2>&1").c_str());
    SinkRecorder later(kLater, 10, server.Address());
    log.Clear();
    EXPECT_NO_THROW(player->Play());
    std::this_thread::sleep_for(2500ms);
    player->Stop();
    std::this_thread::sleep_for(200ms);
    const double heardAt = FirstSoundSeconds(later.Stop());
    EXPECT_GE(heardAt, 0.0) << "the Play after an output was there was not heard";
    for (const auto& failed : log.Of(22))
        ADD_FAILURE() << "the Play failed: " << failed.text;
}

// The sound of a sweep song as heard, split into stretches: within one the
// place in the song only moves on; a step back is audio heard again.
struct HeardStretch {
    double from = 0;      // seconds of the recording
    double to = 0;
    double songFrom = 0;  // seconds of the song
    double songTo = 0;
};

double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

std::vector<HeardStretch> Stretches(const std::vector<SweepPoint>& track)
{
    // The windows that sound, grouped where no silence parts them; a window or
    // two without a clear pitch at a joint is no silence.
    std::vector<std::vector<SweepPoint>> groups;
    double silentSince = -1;
    for (const auto& point : track) {
        if (point.song < 0) {
            if (silentSince < 0)
                silentSince = point.at;
            continue;
        }
        if (groups.empty() || (silentSince >= 0 && point.at - silentSince >= 0.05))
            groups.emplace_back();
        groups.back().push_back(point);
        silentSince = -1;
    }
    // The places at either end, each from the five windows there (a window at
    // a joint or a fade-in may read its pitch wrong).
    std::vector<HeardStretch> stretches;
    for (const auto& group : groups) {
        HeardStretch stretch{group.front().at, group.back().at + 0.02, 0, 0};
        std::vector<double> first, last;
        for (size_t i = 0; i < group.size() && i < 5; ++i)
            first.push_back(group[i].song - (group[i].at - stretch.from));
        for (size_t i = group.size() > 5 ? group.size() - 5 : 0; i < group.size(); ++i)
            last.push_back(group[i].song + (stretch.to - group[i].at));
        stretch.songFrom = Median(first);
        stretch.songTo = Median(last);
        stretches.push_back(stretch);
    }
    return stretches;
}

std::string Describe(const std::vector<HeardStretch>& stretches)
{
    std::ostringstream text;
    for (const auto& s : stretches)
        text << "[" << s.from << "-" << s.to << " s: song " << s.songFrom << "-" << s.songTo << " s] ";
    return text.str();
}

// A step back in the song between windows that sound, within a stretch or
// across a silence: audio heard again. Each place is the median of five
// windows, so that one window a click or a dropped period throws off (an extra
// zero crossing reads as a later place) is not taken for one.
struct StepBack {
    double size = 0;  // seconds of the song; 0 when it only moved on
    double at = 0;    // seconds of the recording
    double from = 0;  // the furthest place heard before, and the place heard then
    double to = 0;
};

StepBack LargestStepBack(const std::vector<SweepPoint>& track)
{
    std::vector<SweepPoint> sounding;
    for (const auto& point : track)
        if (point.song >= 0)
            sounding.push_back(point);
    StepBack largest;
    double furthest = -1;
    for (size_t i = 2; i + 2 < sounding.size(); ++i) {
        std::vector<double> near;
        for (size_t j = i - 2; j <= i + 2; ++j)
            near.push_back(sounding[j].song);
        const double place = Median(near);
        if (furthest - place > largest.size)
            largest = {furthest - place, sounding[i].at, furthest, place};
        furthest = std::max(furthest, place);
    }
    return largest;
}

std::string Describe(const StepBack& step)
{
    std::ostringstream text;
    text << step.size << " s back at " << step.at << " s of the recording (song " << step.from << " s, then "
         << step.to << " s)";
    return text.str();
}

// Other outputs coming and going, one with the same name as the one that
// plays and one that the operator would call by the same name, and the
// server's default output going away and coming back: the song plays on where
// it is, unbroken, and nothing is said.
TEST_F(SinkLoss, otherOutputsComingAndGoingLeaveTheSongAlone)
{
    ASSERT_GE(LoadSink(kStage, kStageDescription), 0) << "the stage output could not be made";
    StartPlayer(kStage);
    SinkRecorder stage(kStage, 10, server.Address());
    ASSERT_TRUE(PlayIntoTheSong()) << "the song did not play";
    log.Clear();
    const int sameName = LoadSink(kStage, kStageDescription);
    std::this_thread::sleep_for(250ms);
    EXPECT_TRUE(sameName >= 0 && UnloadModule(sameName)) << "an output of the same name could not come and go";
    std::this_thread::sleep_for(250ms);
    const int sameDescription = LoadSink("vell_sinkloss_twin", kStageDescription);
    std::this_thread::sleep_for(250ms);
    EXPECT_TRUE(sameDescription >= 0 && UnloadModule(sameDescription))
        << "an output called by the same name could not come and go";
    std::this_thread::sleep_for(250ms);
    ASSERT_TRUE(UnloadSink(kFirst)) << "the server's default output could not be taken away";
    std::this_thread::sleep_for(250ms);
    ASSERT_GE(LoadSink(kFirst), 0) << "the server's default output could not come back";
    std::system((pactl + "set-default-sink " + kFirst + " >/dev/null 2>&1").c_str());
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(player->GetIsPlaying()) << "playback stopped";
    player->Stop();
    std::this_thread::sleep_for(200ms);
    const auto track = SweepTrack(stage.Stop());
    const auto heard = Stretches(track);
    const StepBack back = LargestStepBack(track);
    std::cout << "heard on the playing output: " << Describe(heard) << "; largest step back " << back.size << " s"
              << std::endl;
    SCOPED_TRACE("heard on the playing output: " + Describe(heard));
    // Heard from the Play to the Stop in one stretch, nothing again or skipped.
    ASSERT_FALSE(heard.empty()) << "nothing was heard";
    EXPECT_EQ(heard.size(), 1u) << "the sound broke off";
    EXPECT_LT(back.size, 0.06) << "audio already played was heard again: " << Describe(back);
    const double songHeard = heard.back().songTo - heard.front().songFrom;
    const double timeHeard = heard.back().to - heard.front().from;
    EXPECT_NEAR(songHeard, timeHeard, 0.1) << "the song skipped or stood";
    EXPECT_TRUE(engine.Notices().empty()) << "a change of another output was told: " << engine.Notices().front();
    EXPECT_TRUE(engine.Errors().empty()) << engine.Errors().front();
    for (const auto& stop : log.Of(1))
        EXPECT_EQ(stop.text, "") << "playback was stopped with an error";
}

// The output that plays goes away as the song nears its caesura, or while it
// is held there: on the output that is left the song goes on from where it
// stopped (nothing heard again), is silent at the caesura until Advance, and
// then goes on from the caesura's place.
struct CaesuraLossCase {
    const char* name;
    bool whileHeld;  // else just before the caesura
};

void PrintTo(const CaesuraLossCase& c, std::ostream* os)
{
    *os << c.name;
}

class SinkLossAtACaesura : public SinkLoss, public ::testing::WithParamInterface<CaesuraLossCase> {};

TEST_P(SinkLossAtACaesura, theHoldIsKeptAndNothingIsHeardAgain)
{
    constexpr double kCaesuraSeconds = 2.5;
    constexpr unsigned kCaesuraTick = unsigned(kCaesuraSeconds * 1920);
    constexpr double kHeldFor = 1.5;  // before Advance
    show.WriteLog(TestShow::LogWith("1", {std::make_shared<CL::Caesura>(kCaesuraTick, "N", 0)}));
    ASSERT_GE(LoadSink(kStage, kStageDescription), 0) << "the stage output could not be made";
    StartPlayer(kStage);
    SinkRecorder other(kFirst, 10, server.Address());
    const Clock::time_point played = Clock::now();
    player->Play();
    auto waitUntil = [&](auto done, std::chrono::milliseconds bound) {
        const Clock::time_point from = Clock::now();
        while (!done() && Clock::now() - from < bound)
            std::this_thread::sleep_for(5ms);
        return done();
    };
    auto held = [&] { return player->GetIsPaused() && !player->GetIsPlaying(); };
    if (GetParam().whileHeld) {
        ASSERT_TRUE(waitUntil(held, 8000ms)) << "never held at the caesura";
        std::this_thread::sleep_for(300ms);
    } else {
        ASSERT_TRUE(waitUntil([&] { return player->GetTickIndex() >= kCaesuraTick - 1920 * 6 / 10; }, 8000ms))
            << "the song did not play";
    }
    const double before = player->GetTickIndex() / 1920.0;
    ASSERT_TRUE(UnloadSink(kStage)) << "the stage output could not be taken away";
    const double unloaded = player->GetTickIndex() / 1920.0;
    ASSERT_TRUE(waitUntil(held, 5000ms)) << "not held at the caesura after the output went away";
    const Clock::time_point heldAt = Clock::now();
    // Held until Advance, whatever the move did meanwhile.
    while (Clock::now() - heldAt < std::chrono::duration<double>(kHeldFor)) {
        EXPECT_TRUE(held()) << "playback went on before Advance";
        if (!held())
            break;
        std::this_thread::sleep_for(20ms);
    }
    const double advancedAfter = std::chrono::duration<double>(Clock::now() - played).count();
    player->Continue();
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(player->GetIsPlaying()) << "playback did not go on after Advance";
    player->Stop();
    std::this_thread::sleep_for(200ms);
    const auto track = SweepTrack(other.Stop());
    const auto heard = Stretches(track);
    std::ostringstream where;
    where << "output gone at " << before << "-" << unloaded << " s of the song, Advance " << advancedAfter
          << " s after Play; heard on the output left: " << Describe(heard);
    const StepBack back = LargestStepBack(track);
    std::cout << where.str() << "; largest step back " << back.size << " s" << std::endl;
    SCOPED_TRACE(where.str());
    ASSERT_FALSE(heard.empty()) << "nothing was heard on the output that is left";
    EXPECT_LT(back.size, 0.06) << "audio already played was heard again: " << Describe(back);
    EXPECT_GE(heard.front().songFrom, std::min(before, kCaesuraSeconds) - 0.2)
        << "the sound went back before where it stopped";
    // The last stretch is the one after Advance, from the caesura's place.
    EXPECT_NEAR(heard.back().songFrom, kCaesuraSeconds, 0.1) << "after Advance, not from the caesura's place";
    EXPECT_GT(heard.back().songTo, kCaesuraSeconds + 0.6) << "the song did not go on after Advance";
    if (GetParam().whileHeld) {
        EXPECT_EQ(heard.size(), 1u) << "sound was heard while held";
    } else {
        // Up to the caesura, a silence as long as the hold, then on from there.
        ASSERT_EQ(heard.size(), 2u) << "not one stretch before the hold and one after";
        EXPECT_LE(heard.front().songFrom, unloaded + 0.4) << "the sound did not go on from where it stopped";
        EXPECT_NEAR(heard.front().songTo, kCaesuraSeconds, 0.1) << "not held at the caesura";
        EXPECT_GT(heard.back().from - heard.front().to, kHeldFor - 0.4) << "the silence is shorter than the hold";
    }
    const auto notices = engine.Notices();
    ASSERT_EQ(notices.size(), 1u) << "the change was not said exactly once";
    EXPECT_NE(notices[0].find(kStageDescription), std::string::npos) << notices[0];
    EXPECT_TRUE(engine.Errors().empty()) << engine.Errors().front();
}

INSTANTIATE_TEST_SUITE_P(Cases, SinkLossAtACaesura,
                         ::testing::Values(CaesuraLossCase{"justBeforeTheCaesura", false},
                                           CaesuraLossCase{"whileHeldThere", true}),
                         [](const ::testing::TestParamInfo<CaesuraLossCase>& info) { return info.param.name; });

}  // namespace
