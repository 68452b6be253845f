/*
 * Checks how notices reach their subscribers, synchronously and across threads. CallbackDispatcher
 * groups callbacks by name and target address and runs them inside Notify. EventObserver gets what
 * PostPlayerNotification posts while it exists, and passes on the kinds registered with it under
 * the ids chosen there. GuiDispatcher carries error texts to subscribers until they unsubscribe.
 * The callbacks write to locals of the test, so threads are joined before those locals go away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "notify/callback_dispatcher.h"
#include "notify/event_observer.h"
#include "notify/gui_dispatcher.h"

namespace {

TEST(CallbackDispatcher, callsSubscribersOfTheNameInOrderOnTheCallersThread) {
    notify::CallbackDispatcher dispatcher;
    // Only the addresses of these variables matter: they identify the subscriber when its
    // callbacks are removed.
    int a = 0, b = 0;
    std::vector<std::string> calls;
    const auto caller = std::this_thread::get_id();
    dispatcher.AddCallback(&a, "rowSelected", [&](void* payload) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        calls.push_back("a" + std::to_string(*static_cast<int*>(payload)));
    });
    dispatcher.AddCallback(&b, "rowSelected", [&](void* payload) { calls.push_back("b" + std::to_string(*static_cast<int*>(payload))); });
    dispatcher.AddCallback(&b, "other", [&](void*) { calls.push_back("other"); });
    int row = 4;
    // The result counts the callbacks that ran, so the one for "other" is not in it. The payload
    // pointer arrives unchanged, and its 4 gives "a4" and "b4".
    EXPECT_EQ(dispatcher.Notify("rowSelected", &row), 2u);
    EXPECT_EQ(calls, (std::vector<std::string>{"a4", "b4"}));
    // Removes the target under both names, which is why the later "other" reaches nobody.
    dispatcher.RemoveCallbacksForTarget(&b);
    calls.clear();
    dispatcher.Notify("rowSelected", &row);
    dispatcher.Notify("other", nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"a4"}));
}

TEST(CallbackDispatcher, callbacksMayAddAndRemoveCallbacksDuringNotify) {
    notify::CallbackDispatcher dispatcher;
    int first = 0, second = 0, added = 0;
    std::vector<std::string> calls;
    dispatcher.AddCallback(&first, "changed", [&](void*) {
        calls.push_back("first");
        dispatcher.RemoveCallbacksForTarget(&second);  // removed before its turn: not called
        dispatcher.RemoveCallbacksForTarget(&first);   // removing itself while running is safe
        // A callback added while Notify runs waits for the next Notify; it does not join the
        // current round.
        dispatcher.AddCallback(&added, "changed", [&](void*) { calls.push_back("added"); });
    });
    dispatcher.AddCallback(&second, "changed", [&](void*) { calls.push_back("second"); });
    dispatcher.Notify("changed", nullptr);
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    // The calls are not cleared in between, so this round adds only "added": the first callback
    // removed itself and the second one in the round before.
    dispatcher.Notify("changed", nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
    EXPECT_EQ(dispatcher.CallbackCount("changed"), 1u);
}

TEST(EventObserver, deliversRegisteredKindsWithTheChosenIds) {
    struct Seen {
        int id, value;
        std::string text;
        void* user;
    };
    std::vector<Seen> seen;
    int userTag = 0;
    {
        notify::EventObserver observer;
        observer.SetCallbackFunc(
            [&](int id, int value, const char* text, void* user) { seen.push_back({id, value, text ? text : "<null>", user}); },
            &userTag);
        observer.RegisterBarBeat(10);
        observer.RegisterSongTitle(14);
        // The return value tells how many observers took the notice. Tempo was not registered, so
        // it gives 0 although an observer exists.
        EXPECT_EQ(notify::PostPlayerNotification(notify::PlayerNotification::BarBeat, 1203, "12A"), 1);
        EXPECT_EQ(notify::PostPlayerNotification(notify::PlayerNotification::SongTitle, 0, nullptr), 1);
        EXPECT_EQ(notify::PostPlayerNotification(notify::PlayerNotification::Tempo, 120, "120"), 0);
    }
    // The observer ended with the block above, so the same kind that was delivered before now
    // reaches nobody.
    EXPECT_EQ(notify::PostPlayerNotification(notify::PlayerNotification::BarBeat, 1, "1"), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, 10);
    EXPECT_EQ(seen[0].value, 1203);
    EXPECT_EQ(seen[0].text, "12A");
    EXPECT_EQ(seen[0].user, &userTag);
    EXPECT_EQ(seen[1].id, 14);
    EXPECT_EQ(seen[1].text, "<null>");
}

TEST(EventObserver, destructionWaitsForACallbackRunningOnAnotherThread) {
    std::atomic<bool> inCallback{false}, finished{false};
    auto observer = std::make_unique<notify::EventObserver>();
    observer->RegisterPlayhead(13);
    observer->SetCallbackFunc(
        [&](int, int, const char*, void*) {
            inCallback = true;
            // Keeps the callback busy while the main thread destroys the observer. A reset that
            // did not wait would return with finished still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            finished = true;
        },
        nullptr);
    std::thread player([] { notify::PostPlayerNotification(notify::PlayerNotification::Playhead, 960); });
    while (!inCallback) std::this_thread::yield();
    observer.reset();
    EXPECT_TRUE(finished.load()) << "the observer went away while its callback ran";
    // The callback refers to locals of this test, and destroying a std::thread that was not joined
    // ends the program.
    player.join();
}

TEST(GuiDispatcher, reportsUnrecoverableErrorsToSubscribersUntilTheyLeave) {
    notify::GuiDispatcher dispatcher;
    std::vector<std::string> texts;
    int subscriber = 0;
    dispatcher.SubscribeUnrecoverablePlaybackError(&subscriber, [&](const std::string& text) { texts.push_back(text); });
    std::thread engine([&] { dispatcher.SendUnrecoverablePlaybackError("Unrecoverable error in audio."); });
    // Joined before texts is used again, so the two threads do not touch the vector at the same
    // time.
    engine.join();
    dispatcher.Unsubscribe(&subscriber);
    EXPECT_EQ(dispatcher.SendUnrecoverablePlaybackError("again"), 0u);
    EXPECT_EQ(texts, std::vector<std::string>{"Unrecoverable error in audio."});
}

}  // namespace
