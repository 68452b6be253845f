/*
 * Provides MIDI inputs that live inside the process: Send queues a message for the open input of
 * that name, and that input's own thread passes it to the handler. The system and its inputs share
 * one mutex and one condition variable through a shared_ptr, so an input stays usable even if the
 * system object goes first. Flush waits until no open input has a message queued or in its
 * handler.
 */
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "vell_player/midi.h"

namespace vell::midi {

// One queue and delivery thread per open input, so handlers run on a thread of
// their own as they would for a hardware input.
struct InProcessMidiSystem::Shared {
    std::mutex mutex;
    // Signals new messages, finished deliveries and stopping alike. The waiters test different
    // conditions, so notify_all is needed: notify_one might wake a thread that has nothing to do.
    std::condition_variable changed;
    std::vector<std::string> names;
    // These pointers do not own: the caller of Open owns the input, whose destructor removes its
    // entry under the mutex.
    std::map<std::string, Input*> open;
};

class InProcessMidiSystem::Input : public MidiInput {
public:
    Input(std::shared_ptr<Shared> shared, std::string name, MessageHandler handler)
        : shared_(std::move(shared)), name_(std::move(name)), handler_(std::move(handler))
    {
        thread_ = std::thread([this] { Run(); });
    }

    // Must not run on the input's own delivery thread, that is from its handler, because a thread
    // cannot join itself.
    ~Input() override
    {
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            if (auto it = shared_->open.find(name_); it != shared_->open.end() && it->second == this)
                shared_->open.erase(it);
            stopping_ = true;
        }
        shared_->changed.notify_all();
        thread_.join();
    }

    // Called with the shared mutex held.
    void Push(MidiMessage message)
    {
        queue_.push_back(message);
    }

    // Called with the shared mutex held.
    bool Idle() const { return queue_.empty() && !delivering_; }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        for (;;) {
            shared_->changed.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Tested before the queue is read, so messages still queued when the input closes are
            // dropped.
            if (stopping_)
                return;
            MidiMessage message = queue_.front();
            queue_.pop_front();
            // Covers the time when the queue is empty but the handler still runs; without it Idle
            // would be true and Flush would return too early.
            delivering_ = true;
            // The handler runs unlocked, so it may call Send itself without deadlock.
            lock.unlock();
            handler_(message);
            lock.lock();
            delivering_ = false;
            shared_->changed.notify_all();
        }
    }

    std::shared_ptr<Shared> shared_;
    std::string name_;
    MessageHandler handler_;
    std::deque<MidiMessage> queue_;
    bool delivering_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

InProcessMidiSystem::InProcessMidiSystem(std::vector<std::string> sourceNames) : shared_(std::make_shared<Shared>())
{
    shared_->names = std::move(sourceNames);
}

InProcessMidiSystem::~InProcessMidiSystem() = default;

std::vector<MidiEndPoint> InProcessMidiSystem::ListSources()
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    std::vector<MidiEndPoint> sources;
    for (size_t i = 0; i < shared_->names.size(); ++i)
        sources.emplace_back(shared_->names[i], "in-process:" + std::to_string(i));
    return sources;
}

std::unique_ptr<MidiInput> InProcessMidiSystem::Open(const MidiEndPoint& source, MessageHandler handler)
{
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        bool known = false;
        for (const auto& name : shared_->names)
            known = known || name == source.GetSourceName();
        if (!known)
            throw std::runtime_error("MIDI input \"" + source.GetSourceName() + "\" does not exist.");
        if (shared_->open.count(source.GetSourceName()) != 0)
            throw std::runtime_error("MIDI input \"" + source.GetSourceName() + "\" is already open.");
    }
    auto input = std::make_unique<Input>(shared_, source.GetSourceName(), std::move(handler));
    // Declared after input, so if the insertion throws, the lock is released before the input's
    // destructor takes the same mutex.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->open[source.GetSourceName()] = input.get();
    return input;
}

bool InProcessMidiSystem::Send(const std::string& sourceName, MidiMessage message)
{
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        auto it = shared_->open.find(sourceName);
        if (it == shared_->open.end())
            return false;
        it->second->Push(message);
    }
    shared_->changed.notify_all();
    return true;
}

// Must not be called from a handler: that input counts as delivering until its handler returns, so
// the wait would not end.
void InProcessMidiSystem::Flush()
{
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->changed.wait(lock, [this] {
        for (const auto& [name, input] : shared_->open)
            if (!input->Idle())
                return false;
        return true;
    });
}

}  // namespace vell::midi
