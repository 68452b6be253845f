#pragma once
// OutputMaker: makes the audio engine's output chain on a thread of its own.
// Making one connects to the sound server, which may take up to the engine's
// connection bound (a server that accepts the connection and says nothing); a
// caller waits for it no longer than it chooses, and the result waits to be
// taken. A server that refuses the connection is tried again for a while (one
// that is coming back takes none for a moment); the first refusal is known at
// once, so that a caller need not wait for the last try to tell it. The
// chain's stream follows on the chain's own thread, as long as the
// server takes to make it. One chain is made at a time: a request while one is
// under way joins it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio_engine.h"

namespace vell::player {

class OutputMaker {
public:
    struct Result {
        vell_audio::AudioSampleOutputInterface* output = nullptr;  // the taker owns it
        std::string error;          // why none was made
        bool notAnswering = false;  // the server took the connection and said nothing
        std::string deviceUid;      // the device it was asked for
    };

    // `made` runs on the maker's thread once a result waits to be taken;
    // `refused` there after each failed try that is tried again.
    explicit OutputMaker(std::function<void()> made, std::function<void()> refused = {});
    // Finish, then gone.
    ~OutputMaker();
    OutputMaker(const OutputMaker&) = delete;
    OutputMaker& operator=(const OutputMaker&) = delete;

    // What a request asks for. `retired`, a chain stopped and taken from the
    // player, is deleted on the maker's thread (its threads end there, not on
    // the caller's); `prepare` runs on the new chain before it waits to be taken.
    struct Order {
        unsigned sampleRateHz = 0;
        unsigned channelCount = 0;
        vell_audio::AudioPlayerOutputInterface* player = nullptr;
        std::string deviceUid;
        vell_audio::AudioSampleOutputInterface* retired = nullptr;
        std::function<void(vell_audio::AudioSampleOutputInterface&)> prepare;
    };
    // Starts making a chain, unless a making is under way or a result waits
    // (a retired chain is then deleted here).
    void Request(Order order);
    // Waits at most `wait` for the result and takes it; none while it is still being made (or none was asked).
    std::optional<Result> Take(std::chrono::milliseconds wait);
    // Waits at most `wait` for a try of the making under way to be refused or
    // for the making to settle, and returns why that try failed while the
    // maker tries again (empty when none failed, or a result waits).
    std::string Refusal(std::chrono::milliseconds wait);
    // Waits for a making under way (at most the engine's connection bound) and
    // deletes a result not taken.
    void Finish();

private:
    void Make_(Order order);

    // A refused connection is tried again this often, for this long in all: a
    // restart of the server (PipeWire's daemon, its session manager and its
    // PulseAudio layer) takes some seconds on a busy machine, and a Play made
    // meanwhile waits for it, the operator told so.
    static constexpr std::chrono::milliseconds kRetryEvery{300};
    static constexpr std::chrono::milliseconds kRefusalsTriedFor{10000};

    std::function<void()> made_;
    std::function<void()> refused_;
    std::string refusal_;    // the last failed try's error while trying again
    std::chrono::steady_clock::time_point askedAt_;  // the last request, joined or not
    bool stopping_ = false;  // Finish asked; no further try
    std::mutex mutex_;
    std::condition_variable settled_;
    std::thread thread_;
    bool making_ = false;
    std::optional<Result> result_;
};

}  // namespace vell::player
