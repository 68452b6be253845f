/*
 * Runs a body on a joinable pthread, asking for SCHED_FIFO first and falling back to the creator's
 * scheduling when that is refused; a thread already running can ask for the same priority for
 * itself.
 */
#include "realtime_thread.h"

#include <sched.h>

namespace vell_audio {

namespace {
int PriorityFor(int priorityBelowMax) {
    const int max = sched_get_priority_max(SCHED_FIFO);
    const int min = sched_get_priority_min(SCHED_FIFO);
    const int p = max - priorityBelowMax;
    // Held at the policy's minimum: with Linux's range of 1 to 99, 10 below the maximum gives 89
    // and 120 below gives 1.
    return p < min ? min : p;
}
}  // namespace

RealtimeThread::~RealtimeThread() { Join(); }

void* RealtimeThread::Entry(void* self) {
    auto* thread = static_cast<RealtimeThread*>(self);
    // Linux takes at most 15 characters plus the terminator and refuses a longer name outright.
    pthread_setname_np(pthread_self(), thread->name_.substr(0, 15).c_str());
    thread->body_();
    return nullptr;
}

bool RealtimeThread::Start(std::function<void()> body, const std::string& name, int priorityBelowMax) {
    if (started_) return false;
    // Set before pthread_create, since the new thread reads both through `this`.
    body_ = std::move(body);
    name_ = name;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackBytes);
    sched_param param{};
    param.sched_priority = PriorityFor(priorityBelowMax);
    // Without this the policy and priority set below are ignored and the creator's are inherited.
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
    pthread_attr_setschedparam(&attr, &param);
    int result = pthread_create(&thread_, &attr, &RealtimeThread::Entry, this);
    realtime_ = result == 0;
    if (result != 0) {
        // Not allowed here (no CAP_SYS_NICE, no rtkit budget): run at normal priority.
        pthread_attr_setinheritsched(&attr, PTHREAD_INHERIT_SCHED);
        result = pthread_create(&thread_, &attr, &RealtimeThread::Entry, this);
    }
    pthread_attr_destroy(&attr);
    started_ = result == 0;
    return started_;
}

void RealtimeThread::Join() {
    if (!started_) return;
    pthread_join(thread_, nullptr);
    started_ = false;
}

bool TryMakeCurrentThreadRealtime(int priorityBelowMax) {
    sched_param param{};
    param.sched_priority = PriorityFor(priorityBelowMax);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace vell_audio
