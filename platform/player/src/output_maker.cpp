#include "output_maker.h"

#include <iostream>
#include <vector>

namespace vell::player {

OutputMaker::OutputMaker(std::function<void()> made, std::function<void()> refused)
    : made_(std::move(made)), refused_(std::move(refused))
{
}

OutputMaker::~OutputMaker() { Finish(); }

void OutputMaker::Finish()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    settled_.notify_all();
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (result_)
        delete result_->output;
    result_.reset();
}

void OutputMaker::Request(Order order)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A request that joins a making under way gives its refusals a while of its own.
    askedAt_ = std::chrono::steady_clock::now();
    if (making_ || result_) {
        lock.unlock();
        delete order.retired;
        return;
    }
    if (thread_.joinable())
        thread_.join();  // ended already: it settled before its result was taken
    making_ = true;
    stopping_ = false;
    refusal_.clear();
    thread_ = std::thread([this, order = std::move(order)]() mutable { Make_(std::move(order)); });
}

std::optional<OutputMaker::Result> OutputMaker::Take(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(mutex_);
    settled_.wait_for(lock, wait, [this] { return !making_; });
    std::optional<Result> taken;
    std::swap(taken, result_);
    return taken;
}

std::string OutputMaker::Refusal(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(mutex_);
    settled_.wait_for(lock, wait, [this] { return !making_ || !refusal_.empty(); });
    return making_ ? refusal_ : std::string();
}

void OutputMaker::Make_(Order order)
{
    delete order.retired;
    Result result;
    result.deviceUid = order.deviceUid;
    // The chain takes only its format from the content it is made for.
    vell_audio::AudioSampleContent format;
    format.Assign({}, static_cast<unsigned short>(order.channelCount), order.sampleRateHz);
    // A server that has just come back may refuse or reset a connection for a
    // moment before it serves: such a refusal is tried again for a while (each
    // try after the engine's hold-off of a failed one), so the Play after a
    // restart plays; a server that is not there fails the Play within that while
    // from the last request. A server that takes the connection and says nothing
    // is not tried again: that took the connection bound already.
    for (;;) {
        try {
            // The chain connects here; its stream, on the device asked for, is made
            // on the chain's own thread, and a start waits for it there.
            std::unique_ptr<vell_audio::AudioSampleOutputInterface> output(
                vell_audio::CreateAudioSampleOutput(format, *order.player, order.deviceUid.c_str()));
            if (order.prepare)
                order.prepare(*output);
            result.output = output.release();
            result.error.clear();
        } catch (const vell_audio::SoundServerNotAnswering& e) {
            result.error = e.what();
            result.notAnswering = true;
        } catch (const std::exception& e) {
            result.error = e.what();
        }
        if (result.output != nullptr || result.notAnswering)
            break;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_ || std::chrono::steady_clock::now() - askedAt_ + kRetryEvery > kRefusalsTriedFor)
                break;
            refusal_ = result.error;
        }
        settled_.notify_all();
        if (refused_)
            refused_();
        std::unique_lock<std::mutex> lock(mutex_);
        settled_.wait_for(lock, kRetryEvery, [this] { return stopping_; });
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        result_ = std::move(result);
        making_ = false;
        refusal_.clear();
    }
    settled_.notify_all();
    if (made_)
        made_();
}

}  // namespace vell::player
