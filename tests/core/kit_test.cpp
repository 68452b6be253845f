/*
 * Exercises the kit helpers through GoogleTest: natural ordering of numbered text, path splitting,
 * printf-style formatting, call logging, line-buffered output and a thread-aware flag. The text
 * and path tests feed small tables to pure calls and stream the input into the failure message.
 * The logging tests capture stdout around the calls, and one switches a process-wide verbosity
 * setting that it has to put back. The threaded tests share a local stream or flag by reference,
 * so they join their threads before that local goes out of scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "kit/kit.h"

namespace {

// Digit runs compare by value, so "2" precedes "10" although '1' sorts before '2' as a character.
// A suffix sorts after the bare number but before the next one: "10", "10A", "10B", "11". Equal
// values are separated by leading zeros, the longer run first, so "007" precedes "7".
TEST(NaturalOrder, songNumbersSortAsNaturalNumbers) {
    struct Case {
        std::string a, b;
        bool aBeforeB;
    };
    const std::vector<Case> cases = {
        {"2", "10", true},    {"10", "2", false},   {"9", "10A", true},  {"10", "10A", true},
        {"10A", "10B", true}, {"10B", "11", true},  {"1", "01", false},  {"01", "1", true},
        {"a2", "a10", true},  {"", "1", true},      {"1", "1", false},   {"12A", "12", false},
        {"100", "99", false}, {"007", "7", true},   {"Act2", "Act10", true},
    };
    kit::NumericStringCompare less;
    for (const auto& c : cases) EXPECT_EQ(less(c.a, c.b), c.aBeforeB) << c.a << " vs " << c.b;
}

TEST(NaturalOrder, twoDifferentNumbersNeverCompareEqual) {
    const std::vector<std::string> texts = {"1", "01", "001", "1A", "01A", "10", "010", "2", "02"};
    kit::NumericStringCompare less;
    for (const auto& a : texts)
        for (const auto& b : texts)
            if (a != b) {
                // For differing texts exactly one direction may be true. If both were false, an
                // ordered container would treat "1" and "01" as the same key.
                EXPECT_TRUE(less(a, b) != less(b, a)) << a << " and " << b << " tie";
            }
    // A tie would show up here as a lost entry, since the second key would overwrite the first and
    // leave fewer than nine.
    std::map<std::string, int, kit::NumericStringCompare> table;
    for (const auto& t : texts) table[t] = 1;
    EXPECT_EQ(table.size(), texts.size());
    std::vector<std::string> order;
    for (const auto& [k, v] : table) order.push_back(k);
    EXPECT_EQ(order.front(), "001");
    EXPECT_EQ(order.back(), "10");
}

TEST(PathSplit, splitsFolderAndFileName) {
    struct Case {
        std::string path, folder, name;
    };
    // The separator belongs to neither half, except that the root keeps its slash: "/name" gives
    // "/" and "name". A trailing slash leaves the name empty.
    for (const auto& c : std::vector<Case>{{"/a/b/Finale-3.7.logdata", "/a/b", "Finale-3.7.logdata"},
                                           {"name.txt", "", "name.txt"},
                                           {"/name", "/", "name"},
                                           {"dir/", "dir", ""}}) {
        auto [folder, name] = kit::path::split(c.path);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
}

TEST(PathSplit, splitextSplitsAtTheLastDotOfTheName) {
    struct Case {
        std::string path, stem, ext;
    };
    // The dot in "/x.y/name" belongs to the folder and the one in ".hidden" starts the name, so
    // neither begins an extension. Otherwise the extension keeps its dot.
    for (const auto& c : std::vector<Case>{{"Finale-3.7.logdata", "Finale-3.7", ".logdata"},
                                           {"/x.y/name", "/x.y/name", ""},
                                           {".hidden", ".hidden", ""},
                                           {"a.b.c", "a.b", ".c"}}) {
        auto [stem, ext] = kit::path::splitext(c.path);
        EXPECT_EQ(stem, c.stem) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
}

TEST(Format, formatsLikePrintfWithoutTruncation) {
    EXPECT_EQ(kit::format("%s line %d: Error %d %s.", "file.cpp", 12, -5, "opening"), "file.cpp line 12: Error -5 opening.");
    const std::string longText(5000, 'x');
    // 5000 characters plus the two brackets; a fixed-size buffer would come up short here.
    EXPECT_EQ(kit::format("[%s]", longText.c_str()).size(), 5002u);
}

TEST(CallLogging, failureMessagesNameFileLineCodeAndStep) {
    EXPECT_EQ(kit::FormatCallFailure("out.cpp", 7, 22, "starting the stream"), "out.cpp line 7: Error 22 starting the stream.");
    // An empty step also drops the space before it, so the full stop follows the code directly.
    EXPECT_EQ(kit::FormatCallFailure("out.cpp", 7, 22, ""), "out.cpp line 7: Error 22.");
    testing::internal::CaptureStdout();
    const std::string message = kit::LogSystemCallFailure("dev.cpp", 3, -1, "connecting");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(message, "dev.cpp line 3: Error -1 connecting.");
    EXPECT_EQ(printed, "[ERROR] dev.cpp line 3: Error -1 connecting.\n");
}

TEST(CallLogging, attemptsArePrintedOnlyWhenVerboseOrForced) {
    testing::internal::CaptureStdout();
    kit::LogFilter(kit::LogAttempt, "a.cpp", 1, "quiet", false);
    kit::LogFilter(kit::LogSuccess, "a.cpp", 2, "forced", true);
    kit::SetCallLoggingVerbose(true);
    kit::LogFilter(kit::LogAttempt, "a.cpp", 3, "verbose", false);
    // The setting outlives this test, so leaving it on would make later tests in the same process
    // print attempts.
    kit::SetCallLoggingVerbose(false);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("quiet"), std::string::npos);
    EXPECT_NE(printed.find("[SUCCESS] a.cpp line 2: forced"), std::string::npos);
    EXPECT_NE(printed.find("[ATTEMPT] a.cpp line 3: verbose"), std::string::npos);
}

TEST(CoutBuffer, linesFromManyThreadsNeverInterleave) {
    std::ostringstream sink;
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&sink, t] {
            for (int i = 0; i < kLines; ++i) {
                // A new buffer for each line, all writing to the one sink; the pieces must reach
                // it as a single unit even though they are inserted separately.
                kit::CoutBuffer line(sink);
                line << "thread " << t << " line " << i;
                for (int k = 0; k < 20; ++k) line << " part" << k;
                line << kit::endl;
            }
        });
    }
    // Joining first ensures that no thread is still writing when the sink is read.
    for (auto& thread : threads) thread.join();
    std::istringstream lines(sink.str());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // check. Together with the last part being present and no second "thread", it shows the
        // line is whole and unmixed.
        ASSERT_EQ(line.rfind("thread ", 0), 0u) << line;
        ASSERT_NE(line.find(" part19"), std::string::npos) << line;
        ASSERT_EQ(line.find("thread", 1), std::string::npos) << "two lines mixed: " << line;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

TEST(CoutBuffer, destructorWritesAPendingLineOnce) {
    std::ostringstream sink;
    {
        kit::CoutBuffer line(sink);
        line << "first" << kit::endl;
        // No endl follows, so this text is still pending when the scope ends; the destructor adds
        // the newline and must not repeat "first".
        line << "second " << std::hex << 255;
    }
    EXPECT_EQ(sink.str(), "first\nsecond ff\n");
}

TEST(Flag, waitBlocksOtherThreadsUntilCleared) {
    kit::Flag flag("audioSampleOutputSeekFlag");
    EXPECT_EQ(flag.Name(), "audioSampleOutputSeekFlag");
    flag.Raise();
    EXPECT_TRUE(flag.IsRaised());
    flag.Wait();  // raised by this thread: returns at once
    std::atomic<bool> released{false};
    std::thread waiter([&] {
        flag.Wait();
        released = true;
    });
    // Gives the waiter time to reach Wait, so that a Wait that failed to block would already have
    // set released.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(released.load());
    // Must come before the join, because the waiter cannot finish while the flag is raised.
    flag.Clear();
    waiter.join();
    EXPECT_TRUE(released.load());
    EXPECT_FALSE(flag.IsRaised());
}

TEST(Flag, waitForGivesUpWhileRaisedElsewhere) {
    kit::Flag flag("starting");
    std::thread raiser([&] { flag.Raise(); });
    // The flag stays raised after its raising thread has ended, and this thread may still clear
    // it.
    raiser.join();
    EXPECT_TRUE(flag.IsRaisedByOtherThread());
    EXPECT_FALSE(flag.WaitFor(20));
    flag.Clear();
    EXPECT_TRUE(flag.WaitFor(20));
}

}  // namespace
