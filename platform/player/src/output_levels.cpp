/*
 * Applies the master and fade gains to the current output on a thread of its own, so SetMaster and
 * SetFade do not wait for the output. A setter stores its gain and raises requested_; Run_ then
 * applies the latest gains and notes in done_ how far it got. wakeMutex_ guards the counters and
 * outputMutex_ the output, and Run_ never holds both. The output is not owned, so Detach must come
 * before it is freed.
 */
#include "output_levels.h"

#include <iostream>

namespace vell::player {

// The thread starts inside the initializer list, so each member that Run_ uses must be declared
// before thread_.
OutputLevels::OutputLevels() : thread_([this] { Run_(); }) {}

OutputLevels::~OutputLevels()
{
    Stop();
}

void OutputLevels::SetMaster(double gain)
{
    master_ = gain;
    std::lock_guard<std::mutex> lock(wakeMutex_);
    // Raised under the mutex so that the wake cannot fall between the thread's test and its wait.
    // The gain is stored first, so the pass that takes this number sees it.
    ++requested_;
    wake_.notify_one();
}

void OutputLevels::SetFade(double gain)
{
    fade_ = gain;
    std::lock_guard<std::mutex> lock(wakeMutex_);
    ++requested_;
    wake_.notify_one();
}

void OutputLevels::Attach(vell_audio::AudioSampleOutputInterface* output)
{
    std::lock_guard<std::mutex> lock(outputMutex_);
    output_ = output;
    appliedMaster_ = appliedFade_ = -1.0;
    reportedFailure_ = false;
    if (output_ == nullptr)
        return;
    // Fade first: the product of both is what the engine plays at. A level the
    // output has already (set where it was made) costs no round trip to the server.
    const double fade = fade_.load();
    // Compared as float because a level held in single precision differs from the double it came
    // from, as with 0.1.
    if (float(output_->GetVolume(vell_audio::VolumeTypeComponent2)) != float(fade))
        output_->SetVolume(fade, vell_audio::VolumeTypeComponent2);
    appliedFade_ = fade;
    const double master = master_.load();
    if (float(output_->GetVolume(vell_audio::VolumeTypeComponent1)) != float(master))
        output_->SetVolume(master, vell_audio::VolumeTypeComponent1);
    appliedMaster_ = master;
}

void OutputLevels::Detach()
{
    // Waits for a volume call in progress; after this the thread no longer touches the output.
    std::lock_guard<std::mutex> lock(outputMutex_);
    output_ = nullptr;
}

void OutputLevels::Stop()
{
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        quit_ = true;
        wake_.notify_one();
    }
    // May be called twice, as when the destructor follows an explicit Stop: after the first join
    // the thread is no longer joinable.
    if (thread_.joinable())
        thread_.join();
}

bool OutputLevels::ApplyLocked_()
{
    if (output_ == nullptr)
        return true;  // Attach applies the levels to the next output
    const double fade = fade_.load();
    const double master = master_.load();
    bool ok = true;
    try {
        if (fade != appliedFade_) {
            // The applied level moves only on success, so a refused one still differs and is sent
            // again on the next pass.
            ok = output_->SetVolume(fade, vell_audio::VolumeTypeComponent2);
            if (ok)
                appliedFade_ = fade;
        }
        if (ok && master != appliedMaster_) {
            ok = output_->SetVolume(master, vell_audio::VolumeTypeComponent1);
            if (ok)
                appliedMaster_ = master;
        }
    } catch (const std::exception& e) {
        if (!reportedFailure_)
            std::cerr << "Setting the output volume failed: " << e.what() << std::endl;
        reportedFailure_ = true;
        return false;
    }
    if (!ok && !reportedFailure_)
        std::cerr << "The output refused the volume." << std::endl;
    // Cleared on success, so a later failure is printed anew.
    reportedFailure_ = !ok;
    return ok;
}

void OutputLevels::Run_()
{
    std::unique_lock<std::mutex> lock(wakeMutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || done_ < requested_; });
        if (quit_)
            return;
        // Noted before unlocking: if 5 is taken and a change makes it 6 meanwhile, done_ becomes 5
        // and the loop runs again. Several changes during one pass cost a single further pass.
        const unsigned long long taking = requested_;
        lock.unlock();
        {
            std::lock_guard<std::mutex> output(outputMutex_);
            ApplyLocked_();  // a refusal is reported once; the next change tries again
        }
        lock.lock();
        done_ = taking;
    }
}

}  // namespace vell::player
