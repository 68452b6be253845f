// The edit logs of a show folder as a whole: which log a show opens with when newer
// ones are damaged, and how a fetched log takes its place without destroying a
// local one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cl/editor.h"
#include "cl/log_folder.h"
#include "test_support.h"
#include "vell/file_helpers.h"
#include "../support/read_only_folder.h"

namespace {

namespace fs = std::filesystem;

// Builds the smallest log the tests need as plain text, so that logs can be compared byte for
// byte. The marker goes in unescaped and must hold no quote or backslash. LogText(2, 0, "service")
// and LogText(2, 0, "unshared") share a version and differ only in the event's text.
std::string LogText(int major, int minor, const std::string& marker) {
    return R"({"format": "vell-logdata", "formatVersion": [1, 0], "logVersion": [)" + std::to_string(major) + ", " +
           std::to_string(minor) + R"(], "updateTime": 1700000000, "songs": [{"number": "1", "events": [)" +
           R"({"code": "E", "id": "m", "start": 0, "text": ")" + marker + R"("}]}]})";
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next line runs. An existing file is emptied first.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that cannot be opened reads as an empty string, not as an error.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> files;
    // An entry that is not a regular file gets a fixed text instead of its bytes, because opening
    // a FIFO without a writer would block the test. The map sorts by name, so the order of the
    // directory listing does not matter to a comparison.
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = entry.is_regular_file() ? Read(entry.path().string()) : "<not a file>";
    return files;
}

// One folder and what the search should make of it. No case fills both opened and throws, and the
// empty folder leaves both empty: finding no log is a normal result, not an error. The skipped
// names are compared only when the search returns.
struct OpenCase {
    const char* name;
    std::function<void(const vell::test::TempFolder&)> make;
    const char* opened;                // "" : none
    std::vector<std::string> skipped;  // names, newest first
    const char* throws;                // "format", "version" or ""
};

TEST(NewestReadableLog, passesOverNewerLogsThatDoNotReadButNotOnesOfANewerProgram) {
    // Forty characters end inside the key "formatVersion", so the text stops in the middle of a
    // string and is not valid JSON.
    const std::string truncated = LogText(1, 1, "edit").substr(0, 40);
    const std::vector<OpenCase> cases = {
        {"no log at all", [](auto&) {}, "", {}, ""},
        {"newest truncated, older intact",
         [&](auto& f) {
             Write(f / "S-1.0.logdata", LogText(1, 0, "a"));
             Write(f / "S-1.1.logdata", truncated);
         },
         "S-1.0.logdata", {"S-1.1.logdata"}, ""},
        {"newest a FIFO, never opened",
         [](auto& f) {
             Write(f / "S-1.0.logdata", LogText(1, 0, "a"));
             // A search that opened this FIFO to read it would wait for a writer and hang here.
             // The ASSERT leaves only the lambda, not the test.
             ASSERT_EQ(::mkfifo((f / "S-2.0.logdata").c_str(), 0644), 0);
         },
         "S-1.0.logdata", {"S-2.0.logdata"}, ""},
        {"newest a folder", [](auto& f) {
             Write(f / "S-1.0.logdata", LogText(1, 0, "a"));
             fs::create_directory(f / "S-1.5.logdata");
         },
         "S-1.0.logdata", {"S-1.5.logdata"}, ""},
        {"two damaged above an intact one",
         [&](auto& f) {
             Write(f / "S-1.0.logdata", LogText(1, 0, "a"));
             Write(f / "S-1.1.logdata", truncated);
             Write(f / "S-2.0.logdata", "not json");
         },
         "S-1.0.logdata", {"S-2.0.logdata", "S-1.1.logdata"}, ""},
        {"newest of a newer program",
         [](auto& f) {
             Write(f / "S-1.0.logdata", LogText(1, 0, "a"));
             std::string newer = LogText(1, 1, "b");
             // The first "[1, 0]" in the text is the format version, since it stands before the
             // log version, which is [1, 1] here. Replacing its six characters with "[9, 0]"
             // leaves well-formed JSON of a later format.
             newer.replace(newer.find("[1, 0]"), 6, "[9, 0]");
             Write(f / "S-1.1.logdata", newer);
         },
         "", {}, "version"},
        {"nothing reads", [&](auto& f) { Write(f / "S-1.1.logdata", truncated); }, "", {}, "format"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        vell::test::TempFolder folder;
        c.make(folder);
        // Taken after the case has filled the folder and before the search, so a later difference
        // comes from the search.
        const auto before = Contents(folder.path());
        try {
            const CL::ReadableLog found = CL::FindNewestReadableLog(folder.path());
            // Reached only when nothing was thrown, so a case that expects an exception fails
            // here.
            EXPECT_STREQ(c.throws, "");
            EXPECT_EQ(found.fileName, c.opened);
            std::vector<std::string> skipped;
            for (const auto& log : found.skipped) {
                skipped.push_back(log.fileName);
                EXPECT_FALSE(log.reason.empty());
            }
            EXPECT_EQ(skipped, c.skipped);
            // Each case that opens a log opens version 1.0. Without a file name there is no log
            // whose version could be checked.
            if (*c.opened) EXPECT_EQ(found.log.version, cmn::VELLVersion(1, 0));
        } catch (const CL::ChangeLogVersionError&) {
            // An intact 1.0 log lies in the folder in this case, yet the search must stop here: a
            // log of a newer program is not passed over for an older one.
            EXPECT_STREQ(c.throws, "version");
        } catch (const CL::ChangeLogFormatError& error) {
            EXPECT_STREQ(c.throws, "format") << error.what();
        }
        // Stands after the catch blocks so that it also covers the cases that throw.
        EXPECT_EQ(Contents(folder.path()), before) << "the skipped files are left as they are";
    }
}

// A folder before and after one fetch. The names in keptAside must be listed in sorted order, as
// the test sorts what it gets before comparing.
struct AdoptCase {
    const char* name;
    std::map<std::string, std::string> local;  // before the fetch
    std::string fetched;                       // its bytes, stored as "S-2.0.logdata"
    bool refused;
    std::map<std::string, std::string> after;  // every file but the kept-aside ones
    std::vector<std::string> keptAside;        // original names, with their bytes kept
};

TEST(AdoptFetchedLog, storesACheckedLogAndKeepsEveryDifferentLocalLogAside) {
    const std::string served = LogText(2, 0, "service");
    const std::string mine = LogText(2, 0, "unshared");
    const std::string later = LogText(2, 1, "saved on top");
    const std::string older = LogText(1, 0, "old");
    // What goes aside depends on whether the local log of the fetched version differs. With a
    // different S-2.0, both it and S-2.1 go aside while S-1.0 stays; with an equal S-2.0, S-2.1
    // stays where it is. The 100000 opening brackets nest that deep and never close, which must
    // end in a refusal just like the truncated text.
    const std::vector<AdoptCase> cases = {
        {"nothing local", {}, served, false, {{"S-2.0.logdata", served}}, {}},
        {"an equal local copy is replaced",
         {{"S-2.0.logdata", served}},
         served, false, {{"S-2.0.logdata", served}}, {}},
        {"a different local copy of that name, and its later minor",
         {{"S-2.0.logdata", mine}, {"S-2.1.logdata", later}, {"S-1.0.logdata", older}},
         served, false, {{"S-2.0.logdata", served}, {"S-1.0.logdata", older}},
         {"S-2.0.logdata", "S-2.1.logdata"}},
        {"a different log of that version under another name",
         {{"Mine-2.0.logdata", mine}},
         served, false, {{"S-2.0.logdata", served}}, {"Mine-2.0.logdata"}},
        {"a later minor alone stays when nothing different is replaced",
         {{"S-2.0.logdata", served}, {"S-2.1.logdata", later}},
         served, false, {{"S-2.0.logdata", served}, {"S-2.1.logdata", later}}, {}},
        {"not an edit log: refused, nothing touched",
         {{"S-2.0.logdata", mine}},
         std::string(100000, '['), true, {{"S-2.0.logdata", mine}}, {}},
        {"truncated: refused", {}, served.substr(0, served.size() / 2), true, {}, {}},
    };
    for (const AdoptCase& c : cases) {
        SCOPED_TRACE(c.name);
        vell::test::TempFolder folder;
        for (const auto& [name, bytes] : c.local) Write(folder / name, bytes);
        // Lies in the show folder itself, so a temporary left behind turns up in Contents and
        // fails the comparison with after, in the refused cases too.
        const std::string temporary = folder / "S-2.0.logdata.abc123.tmp";
        Write(temporary, c.fetched);
        // Declared outside the try block so that it stays empty after a refusal and the checks
        // below fit both outcomes.
        std::vector<CL::KeptAside> kept;
        try {
            kept = CL::AdoptFetchedLog(folder.path(), temporary, "S-2.0.logdata", {2, 0});
            EXPECT_FALSE(c.refused);
        } catch (const CL::FetchedLogRefused& refused) {
            EXPECT_TRUE(c.refused) << refused.what();
            EXPECT_NE(std::string(refused.what()).find("not an edit log"), std::string::npos);
        }
        std::map<std::string, std::string> files = Contents(folder.path());
        std::vector<std::string> keptNames;
        for (const CL::KeptAside& file : kept) {
            keptNames.push_back(file.fileName);
            // rfind with position 0 matches only at the start of the string, so this asks whether
            // the new name begins with the old one and ".kept-".
            ASSERT_EQ(file.keptAs.rfind(file.fileName + ".kept-", 0), 0u) << file.keptAs;
            // Must come before the lookup by operator[], which would add an empty entry for a
            // missing name.
            ASSERT_TRUE(files.count(file.keptAs));
            EXPECT_EQ(files[file.keptAs], c.local.at(file.fileName)) << "the kept-aside file holds the local edits";
            // The stamp in the name changes from run to run, so the file is taken out once
            // checked. What remains can be compared with after.
            files.erase(file.keptAs);
        }
        std::sort(keptNames.begin(), keptNames.end());
        EXPECT_EQ(keptNames, c.keptAside);
        EXPECT_EQ(files, c.after) << "no temporary stays, nothing else changes";
    }
}

TEST(AdoptFetchedLog, inAFolderThatCannotBeWrittenNothingIsReplacedAndTheReasonIsGiven) {
    vell::test::TempFolder folder;
    const std::string mine = LogText(2, 0, "unshared");
    Write(folder / "S-2.0.logdata", mine);
    const std::string temporary = folder / "S-2.0.logdata.abc123.tmp";
    // The fetched text differs from the local one of the same version, so the local log has to be
    // kept aside before anything can be stored.
    Write(temporary, LogText(2, 0, "service"));
    {
        // The inner scope destroys the guard before the last check reads the log and before
        // TempFolder removes the folder.
        vell::testing::ReadOnlyFolder readOnly(folder.path());
        // Ends the test if the folder can still be written, since the call below could then
        // succeed and prove nothing.
        ASSERT_TRUE(readOnly.Holds());
        try {
            CL::AdoptFetchedLog(folder.path(), temporary, "S-2.0.logdata", {2, 0});
            ADD_FAILURE() << "stored in a read-only folder";
        } catch (const std::runtime_error& failure) {
            EXPECT_NE(std::string(failure.what()).find("Cannot keep aside"), std::string::npos) << failure.what();
            EXPECT_NE(std::string(failure.what()).find("nothing was replaced"), std::string::npos) << failure.what();
        }
    }
    EXPECT_EQ(Read(folder / "S-2.0.logdata"), mine);
}

// A save never replaces an entry that is not a regular file, even one named as the
// version it writes.
TEST(SaveChangelog, neverWritesOverAFifoNamedAsTheLog) {
    vell::test::TempFolder folder;
    // The name is the one a save of show "S" as version 2.0 would write.
    ASSERT_EQ(::mkfifo((folder / "S-2.0.logdata").c_str(), 0644), 0);
    CL::Editor editor(nullptr, CL::ChangeLog());
    try {
        editor.SaveChangelog(folder.path(), "S", 2, 0);
        ADD_FAILURE() << "saved over a FIFO";
    } catch (const CL::EditorError& error) {
        EXPECT_NE(std::string(error.what()).find("not a regular file"), std::string::npos) << error.what();
    }
    // The entry must still be a FIFO under its own name, neither replaced by a file nor renamed.
    EXPECT_TRUE(fs::is_fifo(folder / "S-2.0.logdata"));
}

TEST(KeepFileAside, renamesWithAStampAndNeverReplacesAnotherFile) {
    vell::test::TempFolder folder;
    Write(folder / "S-2.0.logdata", "first");
    const std::string kept = vell::KeepFileAside(folder / "S-2.0.logdata");
    const std::string name = fs::path(kept).filename().string();
    ASSERT_EQ(name.rfind("S-2.0.logdata.kept-", 0), 0u) << name;
    // Only the length of the stamp is checked, as its digits depend on the clock: eight for the
    // date, a hyphen and six for the time.
    EXPECT_EQ(name.size(), std::string("S-2.0.logdata.kept-yyyyMMdd-HHmmss").size());
    // The same file kept aside again within the same second takes a further name.
    Write(folder / "S-2.0.logdata", "second");
    const std::string again = vell::KeepFileAside(folder / "S-2.0.logdata");
    // Holds also when the clock moves on between the two calls, because the stamps then differ by
    // themselves.
    EXPECT_NE(again, kept);
    EXPECT_EQ(Read(kept), "first");
    EXPECT_EQ(Read(again), "second");
    // Keeping aside moves the file and does not copy it, so the old name is free afterwards.
    EXPECT_FALSE(fs::exists(folder / "S-2.0.logdata"));
    EXPECT_THROW(vell::KeepFileAside(folder / "missing.logdata"), vell::FileError);
}

}  // namespace
