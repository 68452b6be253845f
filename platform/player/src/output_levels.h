#pragma once
// OutputLevels: the master volume and the fade level of the player's output.
// Any thread sets them without waiting; a thread of its own carries the newest
// values to the engine's output, so a volume command or a fade step never
// waits on the sound server, on the player's command lock or on a fill in
// progress.
//
// Threads: SetMaster, SetFade, Master and Fade from any thread (atomics and a
// notify). Attach and Detach from the player's command path: Attach applies the
// current levels before it returns; after Detach returns the output is never
// touched again. Stop ends the thread (the player's Shutdown). The applying
// thread sleeps without a time-out while nothing changes.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio_sample_output_interface.h"

namespace vell::player {

class OutputLevels {
public:
    OutputLevels();
    ~OutputLevels();
    OutputLevels(const OutputLevels&) = delete;
    OutputLevels& operator=(const OutputLevels&) = delete;

    void SetMaster(double gain);
    void SetFade(double gain);
    double Master() const { return master_.load(); }
    double Fade() const { return fade_.load(); }

    // Throws what the output throws when the first application fails.
    void Attach(vell_audio::AudioSampleOutputInterface* output);
    void Detach();
    void Stop();

private:
    void Run_();
    // Under outputMutex_; true when the output took the values.
    bool ApplyLocked_();

    std::atomic<double> master_{1.0};
    std::atomic<double> fade_{1.0};

    std::mutex wakeMutex_;
    std::condition_variable wake_;
    unsigned long long requested_ = 0;  // wakeMutex_
    unsigned long long done_ = 0;       // wakeMutex_
    bool quit_ = false;                 // wakeMutex_

    std::mutex outputMutex_;
    vell_audio::AudioSampleOutputInterface* output_ = nullptr;  // outputMutex_
    double appliedMaster_ = -1.0;                               // outputMutex_
    double appliedFade_ = -1.0;                                 // outputMutex_
    bool reportedFailure_ = false;                              // outputMutex_

    std::thread thread_;
};

}  // namespace vell::player
