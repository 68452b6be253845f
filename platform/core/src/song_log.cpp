/*
 * Keeps a song's events in log order and looks them up by code, index or value. The log shares
 * ownership of its events, while the lookups and references hand out non-owning access, valid as
 * long as some owner remains. Events must not be null, since they are dereferenced unchecked.
 */
#include "cl/song_log.h"

namespace CL {

std::vector<const cmn::VellEvent*> SongLog::GetEventsByCode(unsigned char code) const {
    std::vector<const cmn::VellEvent*> out;
    for (const auto& event : events_)
        if (event->code() == code) out.push_back(event.get());
    return out;
}

std::vector<const cmn::VellEvent*> SongLog::GetSfxs() const {
    std::vector<const cmn::VellEvent*> out;
    for (const auto& event : events_)
        if (event->code() == 'Q' || event->code() == 'R') out.push_back(event.get());
    return out;
}

const cmn::VellEvent& SongLog::Append(std::shared_ptr<cmn::VellEvent> event) {
    events_.push_back(std::move(event));
    return *events_.back();
}

const cmn::VellEvent& SongLog::InsertAt(size_t index, std::shared_ptr<cmn::VellEvent> event) {
    // An index past the end appends: with 3 events, index 10 becomes 3.
    if (index > events_.size()) index = events_.size();
    auto it = events_.insert(events_.begin() + static_cast<long>(index), std::move(event));
    return **it;
}

std::shared_ptr<cmn::VellEvent> SongLog::RemoveAt(size_t index) {
    if (index >= events_.size()) return nullptr;
    auto removed = events_[index];
    events_.erase(events_.begin() + static_cast<long>(index));
    return removed;
}

// Unlike InsertAt and RemoveAt, this needs an index below the event count.
const cmn::VellEvent& SongLog::ReplaceAt(size_t index, std::shared_ptr<cmn::VellEvent> event) {
    events_[index] = std::move(event);
    return *events_[index];
}

// Compares by value, so an equal but different object matches.
long SongLog::IndexOf(const cmn::VellEvent& event) const {
    for (size_t i = 0; i < events_.size(); ++i)
        if (*events_[i] == event) return static_cast<long>(i);
    return -1;
}

}  // namespace CL
