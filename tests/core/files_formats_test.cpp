/*
 * Tests the formats that the program keeps on disk: the change log, the show data, the
 * current-show record and the record of unshared logs. Each is written and read back, then fed
 * broken input whose error has to name the file and the fault. The log tests share SampleLog, a
 * log filled through the editor, and the show data tests alter the serialized test show by
 * replacing a piece of text. Other tests cover version numbers in file names, saves killed midway
 * and the choice among several show data files.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <random>

#include "cl/editor.h"
#include "cl/events.h"
#include "cl/unshared_logs.h"
#include "show_fixture.h"
#include "test_support.h"
#include "vell/current_show.h"
#include "vell/file_helpers.h"

namespace {

constexpr uint32_t kBar = 3840;

std::vector<unsigned char> Bytes(const std::string& text) { return std::vector<unsigned char>(text.begin(), text.end()); }

// The file is complete when this returns, because the stream closes at the end of the function.
// Existing content is replaced.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Goes through the editor, so the log holds only what the editor accepts. Other tests count on the
// order of the events: there are five in song "1", and the OSC event has index 3. Song "2" gets a
// value but no event.
CL::ChangeLog SampleLog() {
    auto show = vell::test::MakeShow();
    CL::Editor editor(show, CL::ChangeLog());
    editor.SelectSongLogForEditing("1");
    editor.AddEvent(CL::Vamp(kBar, 2 * kBar, "v", 0));
    editor.AddEvent(CL::TempoScale(3 * kBar, 4 * kBar, "t", 0.85));
    editor.AddEvent(CL::Marker(5 * kBar, "Letter \"B\" ♪", "m"));
    editor.AddEvent(CL::Osc(kBar, "o", CL::OscProperties("/cue/1/go", "lights")));
    CL::SfxProperties rain("Rain");
    rain.fileName = "rain.ogg";
    rain.volume = 0.5;
    rain.loop = true;
    editor.AddEvent(CL::Sfx(kBar, "q", rain, true));
    editor.SetAttacca("2", 1);
    editor.UpdateNetworks({CL::NetworkPath("lights", "Lights", "127.0.0.1", 53000, 0)});
    editor.SetOutputPaths({CL::OutputPath("p1", "Band", "sink.a", "Sink A")});
    CL::ChangeLog log = editor.GetChangeLog();
    // Version and time are set to fixed values, so two calls give logs that save alike.
    log.version = {3, 7};
    log.update_time = 1700000000;
    return log;
}

TEST(ChangeLogFile, roundTripsEverythingItHolds) {
    const CL::ChangeLog log = SampleLog();
    // The second argument is no path to open, just the name that error messages use for these
    // bytes.
    const CL::ChangeLog back(log.SaveToVector(), "sample");
    EXPECT_EQ(back.version, cmn::VELLVersion(3, 7));
    EXPECT_EQ(back.update_time, 1700000000u);
    EXPECT_FALSE(back.IsReadOnly());
    // The next lines dereference the result, so a missing song has to end the test here.
    ASSERT_TRUE(back.FindSongLog("1"));
    const auto& original = log.FindSongLog("1")->Events();
    const auto& read = back.FindSongLog("1")->Events();
    ASSERT_EQ(read.size(), original.size());
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(*read[i], *original[i]) << "event " << i;
    EXPECT_TRUE(dynamic_cast<const CL::Osc*>(read[3].get()) != nullptr) << "events come back as their kind";
    EXPECT_EQ(back.FindSongLog("2")->attacca, std::optional<unsigned char>(1));
    EXPECT_EQ(back.networks, log.networks);
    EXPECT_EQ(back.outputPaths, log.outputPaths);
    // Saving what was read must give the same bytes, which also covers fields that are not
    // compared one by one above.
    EXPECT_EQ(back.SaveToVector(), log.SaveToVector());
}

TEST(ChangeLogFile, newerMinorLoadsReadOnlyAndKeepsWhatItDoesNotKnow) {
    // Pointer and length come from two separate calls of SampleLog, so both saves must be equally
    // long. The temporaries live until the end of the full expression, after the string has copied
    // the bytes.
    QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                   std::string(reinterpret_cast<const char*>(SampleLog().SaveToVector().data()),
                                                               SampleLog().SaveToVector().size())))
                           .object();
    // The major number is still 1, so the reader can use the file; the minor 4 is newer than it
    // knows, which makes the log read-only.
    root["formatVersion"] = QJsonArray{1, 4};
    root["futureSetting"] = "kept";
    QJsonArray songs = root["songs"].toArray();
    QJsonObject song = songs[0].toObject();
    QJsonArray events = song["events"].toArray();
    QJsonObject future;
    future["code"] = "Z";
    future["start"] = 960;
    future["hologram"] = true;
    events.append(future);
    // Qt's toArray and toObject return copies, so each changed level has to be stored back in the
    // one above it: events into song, song into songs, songs into root.
    song["events"] = events;
    songs[0] = song;
    root["songs"] = songs;
    const QByteArray text = QJsonDocument(root).toJson();
    CL::ChangeLog log(std::vector<unsigned char>(text.begin(), text.end()), "future.logdata");
    EXPECT_TRUE(log.IsReadOnly());
    EXPECT_EQ(log.FindSongLog("1")->size(), 5u) << "the unknown kind is not played";
    // The editor works without show data here: song "1" can be selected because the log has it.
    CL::Editor editor(nullptr, log);
    EXPECT_TRUE(editor.ChangelogIsReadOnly());
    editor.SelectSongLogForEditing("1");
    try {
        editor.AddEvent(CL::Marker(960, "x", ""));
        FAIL();
    } catch (const CL::EditorError& error) {
        // The marker itself would be acceptable; it is the log being read-only that refuses it.
        EXPECT_EQ(error.refusal(), CL::EditorError::Refusal::ReadOnlyLog);
    }
    EXPECT_TRUE(editor.Undo().empty());
    // The editor got its own copy of the log, so this one can be given another version and saved.
    // logVersion counts the show's saved logs, while formatVersion describes the layout of the
    // file.
    log.version = {4, 0};
    const std::vector<unsigned char> saved = log.SaveToVector();
    const QJsonObject written = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(saved.data()), saved.size())).object();
    EXPECT_EQ(written["futureSetting"].toString(), "kept");
    EXPECT_EQ(written["logVersion"].toArray()[0].toInt(), 4);
    // The unknown event is at index 5, behind the five known ones, with its unknown member intact.
    // Someone who saves such a log therefore loses nothing that a newer program put there.
    EXPECT_TRUE(written["songs"].toArray()[0].toObject()["events"].toArray()[5].toObject()["hologram"].toBool());
}

TEST(ChangeLogFile, newerMajorFailsWithAVersionError) {
    const std::string text = R"({"format":"vell-logdata","formatVersion":[2,0],"logVersion":[1,0]})";
    try {
        CL::ChangeLog log(Bytes(text), "Show-1.0.logdata");
        // A newer major is reported by its own exception type, so a caller can tell "update the
        // program" from "the file is broken".
        FAIL();
    } catch (const CL::ChangeLogVersionError& error) {
        EXPECT_NE(std::string(error.what()).find("Show-1.0.logdata"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("newer version"), std::string::npos);
    }
}

TEST(ChangeLogFile, brokenLogsAreRefusedWithTheFileAndTheFault) {
    struct Case {
        std::string text, fault;
    };
    // The text stops after a comma, so each case adds one faulty member and the closing brace. Up
    // to there the header is valid, and the fault found is the one under test.
    const std::string head = R"({"format":"vell-logdata","formatVersion":[1,0],"logVersion":[0,1],)";
    // The same wrong member can have different faults: a start of -5 is a number but not a whole
    // one in the reader's sense, while "5" in quotes is no number at all. Code Z is refused here
    // because the file claims format 1.0; in the 1.4 file above it was kept.
    const std::vector<Case> cases = {
        {"", "empty"},
        {"{\"format\":\"vell-logdata\",", "invalid JSON"},
        {"[1,2]", "not an object"},
        {R"({"format":"other","formatVersion":[1,0]})", "not a \"vell-logdata\" file"},
        {R"({"format":"vell-logdata","formatVersion":[1,0]})", "missing \"logVersion\""},
        {head + R"("songs":"x"})", "\"songs\" is not a list"},
        {head + R"("songs":[{"number":"1","events":[{"code":"@","start":5,"end":2}]}]})", "range event starts at 5"},
        {head + R"("songs":[{"number":"1","events":[{"code":"Z","start":5}]}]})", "unknown event code"},
        {head + R"("songs":[{"number":"1","events":[{"code":"E","start":-5}]}]})", "\"start\" is not a whole number"},
        {head + R"("songs":[{"number":"1","events":[{"code":"E","start":"5"}]}]})", "\"start\" is not a number"},
        {head + R"("songs":[{"number":"1"},{"number":"1"}]})", "listed twice"},
        {head + R"("networks":[{"id":"n","ip":"1.2.3.4","port":70000}]})", "\"port\" is not a whole number in range"},
    };
    for (const auto& c : cases) {
        try {
            CL::ChangeLog log(Bytes(c.text), "Broken-0.1.logdata");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const CL::ChangeLogFormatError& error) {
            const std::string what = error.what();
            // rfind with position 0 looks only at the beginning, so this checks that the message
            // starts with the file name.
            EXPECT_EQ(what.rfind("Broken-0.1.logdata: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.fault), std::string::npos) << what;
        }
    }
}

TEST(ChangeLogFile, namesCarryTheVersion) {
    EXPECT_EQ(CL::ChangeLogFileName("Co-Show", {3, 7}), "Co-Show-3.7.logdata");
    // The version is the part behind the last dash, so dashes in a show's name, as in "Co-Show",
    // do no harm. A name without a dash gives an empty text.
    EXPECT_EQ(CL::VersionTextOfFileName("/x/Finale-3.7.logdata"), "3.7");
    EXPECT_EQ(CL::VersionTextOfFileName("nodash.logdata"), "");
    vell::test::TempFolder folder;
    EXPECT_EQ(CL::NewestLogFileName(folder.path()), "");
    for (const char* name : {"S-0.9.logdata", "S-0.10.logdata", "S-1.0.logdata.tmp-abc", "S-bad.logdata"})
        WriteText(folder / name, "x");
    // 0.10 is newer than 0.9 because the parts compare as numbers. The temporary of 1.0 does not
    // end in .logdata, and "bad" is no version, so both are passed over.
    EXPECT_EQ(CL::NewestLogFileName(folder.path()), "S-0.10.logdata");
}

struct SaveFixture : testing::Test {
    vell::test::TempFolder folder;
    std::shared_ptr<vell::ShowData> show = vell::test::MakeShow();
    CL::Editor editor{show, CL::ChangeLog()};
    void SetUp() override { editor.SelectSongLogForEditing("1"); }
};

TEST_F(SaveFixture, savesANewVersionFileThatLoadsBack) {
    editor.AddEvent(CL::Marker(2 * kBar, "A", "m"));
    const std::string path = editor.SaveChangelog(folder.path(), "Co-Show", 0, 1);
    EXPECT_EQ(path, folder / "Co-Show-0.1.logdata");
    // Saving sets the editor to the version written and clears the modified state.
    EXPECT_FALSE(editor.IsModified());
    EXPECT_EQ(editor.GetVersion(), cmn::VELLVersion(0, 1));
    const CL::ChangeLog back(path);
    EXPECT_EQ(back.version, cmn::VELLVersion(0, 1));
    // The save itself puts in the current time; the limit merely tells a real time from the 0 of
    // an unset field.
    EXPECT_GT(back.update_time, 1600000000u);
    EXPECT_EQ(back.EventCount(), 1u);
}

TEST_F(SaveFixture, refusesToWrapPastTheLastMinorVersionOrOverwriteOtherContent) {
    struct Case {
        std::string name;
        int major, minor;
        bool refused;
    };
    editor.AddEvent(CL::Marker(2 * kBar, "A", "m"));
    // 255 is the last minor number, so the newest log on disk has no successor under major 0. The
    // event added afterwards makes the editor's content differ from that file.
    editor.SaveChangelog(folder.path(), "S", 0, 255);
    editor.AddEvent(CL::Marker(3 * kBar, "B", "m2"));
    // The accepted case has to come last: once 1.0 is on disk, it is the newest version, and the
    // refusals before it would no longer be measured against 0.255.
    const std::vector<Case> cases = {
        {"minor wrapped to 0 below the newest", 0, 0, true},
        {"minor past 255", 0, 256, true},
        {"same version with other content", 0, 255, true},
        {"negative major", -1, 0, true},
        {"major past 255", 256, 0, true},
        {"a new major", 1, 0, false},
    };
    for (const auto& c : cases) {
        try {
            editor.SaveChangelog(folder.path(), "S", c.major, c.minor);
            EXPECT_FALSE(c.refused) << c.name;
        } catch (const CL::EditorError& error) {
            EXPECT_TRUE(c.refused) << c.name << ": " << error.what();
            // This limits the check to the three cases under major 0, where a new major version is
            // the way out. The advice would not fit a major number that is itself out of range.
            if (c.minor >= 0 && c.major == 0) {
                EXPECT_NE(std::string(error.what()).find("No more minor versions: share to start a new major version"),
                          std::string::npos)
                    << c.name;
            }
        }
    }
    EXPECT_EQ(CL::ChangeLog(folder / "S-0.255.logdata").EventCount(), 1u) << "the saved version was not overwritten";
    // Writing the same content again under its own version stays allowed.
    CL::Editor reloaded(show, CL::ChangeLog(folder / "S-1.0.logdata"));
    // The content was loaded from 1.0, so it equals the file it would replace, and nothing can be
    // lost.
    EXPECT_NO_THROW(reloaded.SaveChangelog(folder.path(), "S", 1, 0));
}

TEST(AtomicSave, aSaveKilledMidwayLeavesNoPartialLogFile) {
    vell::test::TempFolder folder;
    // 40 songs with 500 markers each make 20000 events, with 200 characters of text apiece. That
    // is 4 million characters, so a save takes long enough for a kill to land in the middle of it.
    CL::ChangeLog big;
    big.version = {1, 0};
    for (int song = 1; song <= 40; ++song)
        for (int i = 0; i < 500; ++i)
            big.SongLogFor(std::to_string(song)).Append(CL::CopyVellEvent(CL::Marker(i * 10, std::string(200, 'x'), "id" + std::to_string(i))));
    const std::string path = folder / "Big-1.0.logdata";
    // A complete file exists before the first kill, so in each round the name must lead either to
    // this content or to a later complete save.
    big.SaveToFile(path);
    // The fixed seed repeats the same waiting times in each run: from 2 ms to just under 42 ms.
    std::mt19937 random(42);
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no end, so the child cannot fall through into the rest of the test
            // program.
            for (;;) big.SaveToFile(path);  // killed from outside
        }
        ::usleep(2000 + random() % 40000);
        ::kill(child, SIGKILL);
        // Waiting for the child matters for more than tidiness: the folder is looked at only after
        // the writer is gone.
        int status = 0;
        ::waitpid(child, &status, 0);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            // Temporaries of a killed save may remain and are skipped; only names ending in
            // .logdata have to load. The length is tested first because name.size() - 8 would wrap
            // for a shorter name.
            if (name.size() >= 8 && name.compare(name.size() - 8, 8, ".logdata") == 0) {
                ASSERT_NO_THROW(CL::ChangeLog log(entry.path().string())) << "partial file after kill " << round;
            }
        }
    }
    EXPECT_EQ(CL::ChangeLog(path).EventCount(), 20000u);
}

// The test show's file with the first `from` replaced by `to` (unchanged for an empty `from`).
std::string TestShowTextWith(const std::string& from, const std::string& to) {
    const auto bytes = vell::SerializeShowData(*vell::test::MakeShow());
    std::string text(bytes.begin(), bytes.end());
    // Has to come before the search, since an empty text is found at position 0 and the
    // replacement would be inserted there.
    if (from.empty()) return text;
    const size_t at = text.find(from);
    // If the text is not found, the caller would test an unchanged, valid file. The recorded
    // failure makes a change in how the serializer writes visible here.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(ShowDataFile, roundTripsSongsTimelinesBarsPagesAndMarkers) {
    auto show = vell::test::MakeShow();
    // Markers and the attacca value are set by hand so that the comparison below has known content
    // for them.
    show->songs[0].markers = {{kBar, "Top", "p1"}};
    show->songs[0].attacca = 1;
    const vell::ShowData back = vell::ParseShowData(vell::SerializeShowData(*show), "t.showdata");
    // The loop and the lookups below index two songs, so a different count ends the test.
    ASSERT_EQ(back.songs.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto& a = show->songs[i];
        const auto& b = back.songs[i];
        EXPECT_EQ(b.number, a.number);
        EXPECT_EQ(b.barsBeats.size(), a.barsBeats.size());
        for (size_t k = 0; k < a.barsBeats.size(); ++k) EXPECT_EQ(b.barsBeats[k], a.barsBeats[k]) << i << "/" << k;
        EXPECT_EQ(b.timeline.GetTempos(), a.timeline.GetTempos());
        EXPECT_EQ(b.timeline.GetMeters(), a.timeline.GetMeters());
        EXPECT_EQ(b.timeline.GetKeys(), a.timeline.GetKeys());
        EXPECT_EQ(b.pages, a.pages);
        EXPECT_EQ(b.markers, a.markers);
        EXPECT_EQ(b.attacca, a.attacca);
        EXPECT_EQ(b.firstPlayableTick, a.firstPlayableTick);
    }
    std::string song;
    uint32_t tick = 0;
    // The lookup takes a page number and gives back the song and the tick through its last two
    // arguments. Page 3 belongs to song "2" and begins at tick 4800, one bar after 960.
    EXPECT_TRUE(back.LookupPage(3, song, tick));
    EXPECT_EQ(song, "2");
    EXPECT_EQ(tick, 4800u);
    EXPECT_FALSE(back.LookupPage(9, song, tick));
}

TEST(ShowDataFile, tickTimesFollowTheTempoList) {
    vell::ShowSong song = vell::test::MakeSong("1", 10, 0);
    // 120 beats a minute up to tick 3840, then 60. A beat of 960 ticks first lasts 0.5 s, so four
    // take 2 s; the fifth is in the slower part and lasts 1 s, which gives 3 s.
    song.timeline = TL::Timeline({}, {TL::Tempo::FromBpm(0, 120), TL::Tempo::FromBpm(4 * 960, 60)}, {});
    EXPECT_DOUBLE_EQ(song.TickToSeconds(960), 0.5);
    EXPECT_DOUBLE_EQ(song.TickToSeconds(4 * 960), 2.0);
    EXPECT_DOUBLE_EQ(song.TickToSeconds(5 * 960), 3.0);
    // Going to seconds and back may be off by one tick through rounding. The ticks include 0, the
    // tempo change itself and points on either side of it.
    for (uint32_t t : {0u, 480u, 3840u, 4000u, 20000u}) EXPECT_NEAR(song.SecondsToTick(song.TickToSeconds(t)), t, 1.0);
}

TEST(ShowDataFile, hostileAndBrokenFilesAreRefusedWithTheFileAndTheFault) {
    const std::string good = TestShowTextWith("", "");
    const auto with = TestShowTextWith;
    struct Case {
        std::string name, text, fault;
    };
    // Apart from the empty, halved and nested texts, each case spoils one place of the good file.
    // The audio may end at tick 38400, the length of the song, but not at 38401. A tick moved from
    // 960 to 0 no longer rises above the beat before it. The 200000 nested brackets must lead to
    // an ordinary error and not use up the stack.
    const std::vector<Case> cases = {
        {"empty", "", "empty"},
        {"truncated", good.substr(0, good.size() / 2), "not valid JSON"},
        {"label over 8 bytes", with("[\"1\",1,0,", "[\"123456789\",1,0,"), "must have 1 to 8 bytes"},
        {"dot-dot audio path", with("\"song1.ogg\"", "\"../../etc/passwd\""), "is not a plain path"},
        {"absolute audio path", with("\"song1.ogg\"", "\"/etc/passwd\""), "is not a plain path"},
        {"number as text", with("\"lengthTicks\":38400", "\"lengthTicks\":\"38400\""), "\"lengthTicks\" is not a number"},
        {"negative tick", with("\"audioEndTick\":38400", "\"audioEndTick\":-1"), "not a whole number"},
        {"audio past the end", with("\"audioEndTick\":38400", "\"audioEndTick\":38401"), "audio start and end"},
        {"newer major", with("\"formatVersion\":[1,0]", "\"formatVersion\":[2,0]"), "needs a newer program"},
        {"wrong format", with("vell-showdata", "vell-other"), "not a \"vell-showdata\" file"},
        {"beats going back", with("[\"1\",1,0,960,", "[\"1\",1,0,0,"), "must rise strictly"},
        {"bad meter", with("[[0,4,4]]", "[[0,4,3]]"), "is not a meter"},
        {"deeply nested", std::string(200000, '[') + std::string(200000, ']'), "the top level is not an object"},
        {"title of the wrong type", with("\"title\":\"Song 1\"", "\"title\":5"), "\"title\" is not a text"},
    };
    for (const auto& c : cases) {
        try {
            vell::ParseShowData(Bytes(c.text), "Co-Show.showdata");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const vell::ShowDataError& error) {
            // Anything other than a ShowDataError passes this handler and fails the test, so the
            // type of the exception is checked as well.
            const std::string what = error.what();
            EXPECT_EQ(what.rfind("Co-Show.showdata: ", 0), 0u) << c.name << ": " << what;
            EXPECT_NE(what.find(c.fault), std::string::npos) << c.name << ": " << what;
        }
    }
}

// The show data a show opens on is the one its record names; another "*.showdata" in the
// folder never takes its place by sorting first.
TEST(ShowDataFile, theFolderGivesTheNamedShowDataOrItsOnlyOneAndNeverPicksByName) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string named;
        std::string chosen;  // "" : none; "!" : refused, naming the files found
    };
    const std::vector<Case> cases = {
        {"the named one beside a stranger", {"AAA-Show.showdata", "Co-Show.showdata"}, "Co-Show.showdata",
         "Co-Show.showdata"},
        {"the only one, under other names", {"Co-Show.showdata"}, "Other-Show.showdata", "Co-Show.showdata"},
        {"the only one, none named", {"Co-Show.showdata"}, "", "Co-Show.showdata"},
        {"several, the named one missing", {"AAA-Show.showdata", "Co-Show.showdata"}, "Other-Show.showdata", "!"},
        {"several, none named", {"AAA-Show.showdata", "Co-Show.showdata"}, "", "!"},
        {"none", {"Co-Show.score"}, "Co-Show.showdata", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vell::test::TempFolder folder;
        // The files hold just an empty object, so the choice has to work from the names in the
        // folder and not from valid contents.
        for (const std::string& file : c.files) WriteText(folder.path() + "/" + file, "{}");
        try {
            const std::string chosen = vell::FindShowDataFile(folder.path(), c.named);
            // For a case marked "!" this compares with a path that ends in "!", which no file here
            // has, so a choice where a refusal is due fails.
            EXPECT_EQ(chosen, c.chosen.empty() ? "" : folder.path() + "/" + c.chosen);
        } catch (const vell::ShowDataError& error) {
            // Only the "!" cases may throw, and the reason has to list each file found, in quotes,
            // so that the user can see what to choose from.
            EXPECT_EQ(c.chosen, "!") << error.what();
            for (const std::string& file : c.files)
                EXPECT_NE(error.Reason().find("\"" + file + "\""), std::string::npos) << error.Reason();
        }
    }
}

// The readers put a fault's place into words only when they throw; the words
// are those of the place itself, down to the bar, the event and its parts.
TEST(FileFaults, nameTheirPlaceDownToTheBarOrTheEvent) {
    const auto showWith = TestShowTextWith;
    // The text ends inside the list of events, so the cases supply the events and then close the
    // list, the song, the list of songs and the file.
    const std::string log = R"({"format":"vell-logdata","formatVersion":[1,0],"logVersion":[0,1],"songs":[{"number":"4","events":[)";
    struct Case {
        std::string text;
        bool isLog;
        std::string message;
    };
    // Places are counted from 1: in the first log case the faulty range is the second event,
    // behind a valid marker. Songs are named by their number and bars by their label, as the user
    // knows them.
    const std::vector<Case> cases = {
        {showWith("[\"1\",1,0,960,", "[\"1\",1,0,0,"), false, "Co-Show.showdata: song \"1\": bar 1: beat ticks must rise strictly"},
        {showWith("[[0,4,4]]", "[[0,4,3]]"), false, "Co-Show.showdata: song \"1\": meter 1: is not a meter"},
        {log + R"({"code":"E","start":1},{"code":"@","start":5,"end":2}]}]})", true,
         "Show-0.1.logdata: song \"4\": event 2: range event starts at 5 but ends at 2"},
        {log + R"({"code":"S","start":1,"osc":{"message":7}}]}]})", true,
         "Show-0.1.logdata: song \"4\": event 1: osc: \"message\" is not a text"},
        {log + R"({"code":"Q","start":1,"sfx":[]}]}]})", true, "Show-0.1.logdata: song \"4\": event 1: sfx: is not an object"},
    };
    for (const auto& c : cases) {
        try {
            if (c.isLog)
                CL::ChangeLog(Bytes(c.text), "Show-0.1.logdata");
            else
                vell::ParseShowData(Bytes(c.text), "Co-Show.showdata");
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const std::exception& error) {
            // The two readers throw different types, so the handler takes their common base. Only
            // the start of the message is compared, which leaves room for further words at the
            // end.
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
}

TEST(CurrentShowFile, roundTripsOwnerOnlyAndRefusesBrokenFiles) {
    vell::test::TempFolder folder;
    // The folder "product" does not exist yet, so writing the record also has to create it.
    const std::string path = folder / "product/current_show.json";
    // No file means that no show has been chosen and is not an error; a broken file, as in the
    // table below, is.
    EXPECT_FALSE(vell::ReadCurrentShow(path).has_value());
    CurrentShow show;
    show.show_name = "Demo Musical";
    show.customer_name = "Arbor Players";
    show.show_folder = folder / "product/Arbor Players-Demo Musical";
    show.credentials = vell::core::DataVector::FromString("secret-hash");
    show.editor_code = vell::core::DataVector::FromString("editor");
    vell::WriteCurrentShow(show, path);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto back = vell::ReadCurrentShow(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, show);

    ::chmod(path.c_str(), 0644);
    testing::internal::CaptureStderr();
    // The file was just opened to other users with 0644. Reading still succeeds and puts the mode
    // back to 0600, which the next stat shows.
    EXPECT_TRUE(vell::ReadCurrentShow(path).has_value());
    const std::string warning = testing::internal::GetCapturedStderr();
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(warning.find("secret"), std::string::npos) << "credentials are never printed";

    struct Case {
        std::string text, fault;
    };
    const std::string head = R"({"format":"vell-current-show","formatVersion":[1,0],)";
    for (const auto& c : std::vector<Case>{
             {"", "empty"},
             {"{", "not a valid current-show file"},
             {head + R"("showName":"x","showFolder":"relative/path"})", "absolute folder path"},
             {head + R"("showName":"x","showFolder":"/a","credentials":"zz"})", "not hexadecimal"},
             {head + R"("showName":3,"showFolder":"/a"})", "\"showName\" is not a text"},
             {R"({"format":"vell-current-show","formatVersion":[2,0],"showName":"x","showFolder":"/a"})", "not supported"},
         }) {
        // Overwrites the same record for each case. The error must give both the path and the
        // fault, since the user may have to find and remove the file.
        WriteText(path, c.text);
        try {
            vell::ReadCurrentShow(path);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const vell::CurrentShowError& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.fault), std::string::npos) << error.what();
        }
    }
}

TEST(UnsharedLogsRecord, keepsTheVersionsWhoseUploadDidNotSucceed) {
    vell::test::TempFolder folder;
    EXPECT_TRUE(CL::ReadUnsharedLogs(folder.path()).majorVersions.empty());
    // Without a service list the record decides alone: a version counts as shared unless the
    // record names it, and an absent record names none.
    EXPECT_TRUE(CL::MajorVersionCountsAsShared(folder.path(), 2, std::nullopt)) << "no record: nothing failed";
    CL::RecordShareBegun(folder.path(), 2);
    CL::RecordShareBegun(folder.path(), 3);
    CL::RecordShareBegun(folder.path(), 5);
    // Uploading 4 clears the entries up to 4, so 2 and 3 go. The 5 is newer than what was uploaded
    // and stays.
    CL::RecordShareUploaded(folder.path(), 4);
    EXPECT_EQ(CL::ReadUnsharedLogs(folder.path()).majorVersions, (std::set<int>{5}))
        << "a shared 4.0 carries the edits of 2 and 3 on";
    // The record is now {2, 5}, so 2 counts as not shared, while 3 is no longer named and does.
    CL::RecordShareBegun(folder.path(), 2);
    EXPECT_FALSE(CL::MajorVersionCountsAsShared(folder.path(), 2, std::nullopt));
    EXPECT_TRUE(CL::MajorVersionCountsAsShared(folder.path(), 3, std::nullopt));

    // The service's list decides, and the record forgets what the service holds.
    CL::RecordShareBegun(folder.path(), 4);
    // Before this call the record is {2, 4, 5}. The service holds 2, so 2 counts as shared and is
    // struck from the record: the question also changes the file. 5 is not in the service's list
    // and stays open, as does 4.
    EXPECT_TRUE(CL::MajorVersionCountsAsShared(folder.path(), 2, std::set<int>{1, 2}));
    EXPECT_FALSE(CL::MajorVersionCountsAsShared(folder.path(), 5, std::set<int>{1, 2}));
    EXPECT_EQ(CL::ReadUnsharedLogs(folder.path()).majorVersions, (std::set<int>{4, 5}));
}

// The record keeps the checksum of each recorded version's saved copy, as long as the version
// stays recorded; a record of 1.0, which has none, still reads.
TEST(UnsharedLogsRecord, keepsTheChecksumOfEachSavedCopyWhileItsVersionIsRecorded) {
    vell::test::TempFolder folder;
    const std::string log = folder / "Show-2.0.logdata";
    WriteText(log, "the edits as saved");
    const std::string checksum = CL::LogFileChecksum(log);
    ASSERT_EQ(checksum, "a3001b177ca0c12fbc2d82e182485dd5a97fbf82ebc176e022f8c97b9800bc72") << "the SHA-256 of its bytes";
    EXPECT_EQ(CL::LogFileChecksum(folder / "Show-9.0.logdata"), "") << "no file";
    CL::RecordShareBegun(folder.path(), 2, checksum);
    // Begun without a checksum, so 3 is recorded as a version but gets no entry among the
    // checksums.
    CL::RecordShareBegun(folder.path(), 3);
    CL::UnsharedLogs record = CL::ReadUnsharedLogs(folder.path());
    EXPECT_EQ(record.majorVersions, (std::set<int>{2, 3}));
    EXPECT_EQ(record.savedChecksums, (std::map<int, std::string>{{2, checksum}}));
    // The service holds 3: the record forgets it, and keeps 2 with its checksum.
    EXPECT_FALSE(CL::MajorVersionCountsAsShared(folder.path(), 2, std::set<int>{3}));
    EXPECT_EQ(CL::ReadUnsharedLogs(folder.path()).savedChecksums, (std::map<int, std::string>{{2, checksum}}));
    // The upload takes away the version and its checksum together, so no checksum stays behind for
    // a version that is no longer recorded.
    CL::RecordShareUploaded(folder.path(), 2);
    record = CL::ReadUnsharedLogs(folder.path());
    EXPECT_TRUE(record.majorVersions.empty() && record.savedChecksums.empty()) << record.damage;

    const std::string path = folder / CL::kUnsharedLogsFileName;
    WriteText(path, R"({"format":"vell-unshared-logs","formatVersion":[1,0],"majorVersions":[4]})");
    record = CL::ReadUnsharedLogs(folder.path());
    EXPECT_EQ(record.majorVersions, (std::set<int>{4})) << record.damage;
    EXPECT_TRUE(record.savedChecksums.empty());
    // A checksum of the wrong form is not skipped silently: the damage text names the member at
    // fault.
    WriteText(path, R"({"format":"vell-unshared-logs","formatVersion":[1,1],"majorVersions":[4],)"
                    R"("savedCopies":[{"major":4,"sha256":"not a checksum"}]})");
    EXPECT_NE(CL::ReadUnsharedLogs(folder.path()).damage.find("sha256"), std::string::npos);
}

// A record that cannot be read never stops a start: it is named, and without the
// service's list the log counts as not shared; a FIFO is never opened or replaced.
TEST(UnsharedLogsRecord, oneThatCannotBeReadCountsTheLogAsNotSharedAndBlocksNothing) {
    // The text ends before the version number, so the cases can supply either a supported or an
    // unsupported one.
    const std::string head = R"({"format":"vell-unshared-logs","formatVersion":)";
    // make creates whatever is to stand at the record's path, which need not be a file. damage is
    // the part of the message that must name the cause.
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* damage;
    };
    // 256 is the first number that does not fit into 8 bits, and 65 KB is just above the limit of
    // 64 KB. Opening a FIFO for reading would wait until someone writes to it, so the kind of file
    // has to be checked before an open that could block the start.
    const std::vector<Case> cases = {
        {"garbage", [](const std::string& path) { WriteText(path, "{\"majorVersions\": ["); }, "not a valid record"},
        {"a newer format", [&](const std::string& path) { WriteText(path, head + R"([2,0],"majorVersions":[]})"); },
         "format 2.0 is not supported"},
        {"a version past 8 bits", [&](const std::string& path) { WriteText(path, head + R"([1,0],"majorVersions":[256]})"); },
         "not a whole number in range"},
        {"larger than 64 KB", [](const std::string& path) { WriteText(path, std::string(65 * 1024, ' ')); }, "larger than 64 KB"},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, "not a regular file"},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "not a regular file"},
        {"a link to nothing", [](const std::string& path) { std::filesystem::create_symlink(path + ".gone", path); },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vell::test::TempFolder folder;
        const std::string path = folder / CL::kUnsharedLogsFileName;
        c.make(path);
        // Reading does not throw here; the fault comes back in the damage text, with the path and
        // the cause.
        const CL::UnsharedLogs record = CL::ReadUnsharedLogs(folder.path());
        EXPECT_NE(record.damage.find(path), std::string::npos) << record.damage;
        EXPECT_NE(record.damage.find(c.damage), std::string::npos) << record.damage;
        testing::internal::CaptureStderr();
        // This is the opposite of the missing record above: a damaged one could have named the
        // version, so without the service's list the log counts as not shared. With the list in
        // the next line, the service's answer is enough.
        EXPECT_FALSE(CL::MajorVersionCountsAsShared(folder.path(), 1, std::nullopt));
        EXPECT_TRUE(CL::MajorVersionCountsAsShared(folder.path(), 1, std::set<int>{1}));
        EXPECT_NE(testing::internal::GetCapturedStderr().find(path), std::string::npos);
        // Decides which of two results is due. The link to nothing counts as not regular, because
        // the check follows links and finds no target.
        const bool regular = std::filesystem::is_regular_file(path);
        if (regular) {
            CL::RecordShareBegun(folder.path(), 7);
            // The damaged contents are dropped and the new record holds 7 alone.
            EXPECT_EQ(CL::ReadUnsharedLogs(folder.path()).majorVersions, (std::set<int>{7})) << "written anew";
        } else {
            // What is no regular file was put there by someone else, so recording fails with an
            // error and leaves it in place.
            EXPECT_THROW(CL::RecordShareBegun(folder.path(), 7), vell::FileError);
            EXPECT_FALSE(std::filesystem::is_regular_file(path)) << "never replaced";
        }
    }
}

}  // namespace
