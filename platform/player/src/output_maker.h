#pragma once
// OutputMaker: makes the audio engine's output chain on a thread of its own.
// Making one connects to the sound server, which may take up to the engine's
// connection bound (a server that accepts the connection and says nothing); a
// caller waits for it no longer than it chooses, and the result waits to be
// taken. One chain is made at a time: a request while one is under way joins it.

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
    };

    // `made` runs on the maker's thread once a result waits to be taken.
    explicit OutputMaker(std::function<void()> made);
    // Finish, then gone.
    ~OutputMaker();
    OutputMaker(const OutputMaker&) = delete;
    OutputMaker& operator=(const OutputMaker&) = delete;

    // Starts making a chain for this format that plays into `player`, on the
    // device `deviceUid`, unless a making is under way or a result waits.
    void Request(unsigned sampleRateHz, unsigned channelCount, vell_audio::AudioPlayerOutputInterface& player,
                 const std::string& deviceUid);
    // Waits at most `wait` for the result and takes it; none while it is still being made (or none was asked).
    std::optional<Result> Take(std::chrono::milliseconds wait);
    // Waits for a making under way (at most the engine's connection bound) and
    // deletes a result not taken.
    void Finish();

private:
    void Make_(unsigned sampleRateHz, unsigned channelCount, vell_audio::AudioPlayerOutputInterface* player,
               std::string deviceUid);

    std::function<void()> made_;
    std::mutex mutex_;
    std::condition_variable settled_;
    std::thread thread_;
    bool making_ = false;
    std::optional<Result> result_;
};

}  // namespace vell::player
