#include "output_maker.h"

#include <iostream>
#include <vector>

namespace vell::player {

OutputMaker::OutputMaker(std::function<void()> made) : made_(std::move(made)) {}

OutputMaker::~OutputMaker() { Finish(); }

void OutputMaker::Finish()
{
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (result_)
        delete result_->output;
    result_.reset();
}

void OutputMaker::Request(unsigned sampleRateHz, unsigned channelCount, vell_audio::AudioPlayerOutputInterface& player,
                          const std::string& deviceUid)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (making_ || result_)
        return;
    if (thread_.joinable())
        thread_.join();  // ended already: it settled before its result was taken
    making_ = true;
    thread_ = std::thread([this, sampleRateHz, channelCount, &player, deviceUid] {
        Make_(sampleRateHz, channelCount, &player, deviceUid);
    });
}

std::optional<OutputMaker::Result> OutputMaker::Take(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(mutex_);
    settled_.wait_for(lock, wait, [this] { return !making_; });
    std::optional<Result> taken;
    std::swap(taken, result_);
    return taken;
}

void OutputMaker::Make_(unsigned sampleRateHz, unsigned channelCount, vell_audio::AudioPlayerOutputInterface* player,
                        std::string deviceUid)
{
    Result result;
    // The chain takes only its format from the content it is made for.
    vell_audio::AudioSampleContent format;
    format.Assign({}, static_cast<unsigned short>(channelCount), sampleRateHz);
    try {
        std::unique_ptr<vell_audio::AudioSampleOutputInterface> output(
            vell_audio::CreateAudioSampleOutput(format, *player, deviceUid.c_str()));
        if (!deviceUid.empty())
            output->SetOutputDeviceByUid(deviceUid.c_str());
        result.output = output.release();
    } catch (const vell_audio::SoundServerNotAnswering& e) {
        result.error = e.what();
        result.notAnswering = true;
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        result_ = std::move(result);
        making_ = false;
    }
    settled_.notify_all();
    if (made_)
        made_();
}

}  // namespace vell::player
