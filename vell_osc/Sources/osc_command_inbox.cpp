#include "osc_command_inbox.h"

#include "osc_command_kinds.h"

namespace vell::osc {

OscCommandInbox::OscCommandInbox(std::size_t capacity) : capacity_(capacity) {}

OscCommandInbox::PutResult OscCommandInbox::Put(OscMessage message, std::string* droppedAddress) {
  // Classified before the lock: the reader thread parses, the consumer waits less.
  const bool level = IsLevelCommand(message.address);
  const bool droppable = level || OnlyChangesLevelOrStep(message.address);
  std::lock_guard<std::mutex> lock(mutex_);
  if (level) {
    const auto older = levels_.find(message.address);
    if (older != levels_.end()) EraseDroppable_(older->second);
  }
  PutResult result = PutResult::kWaiting;
  if (waiting_.size() >= capacity_) {
    if (!droppable_.empty()) {
      EraseDroppable_(droppable_.begin());
      result = PutResult::kDroppedLevelOrStep;
    } else if (droppable) {
      return PutResult::kDroppedLevelOrStep;  // the new one is the least of what waits
    } else {
      // Nothing but transport waits: the oldest goes, so that what is left once a
      // flood ends is its newest commands.
      if (droppedAddress != nullptr) *droppedAddress = waiting_.front().message.address;
      waiting_.pop_front();
      result = PutResult::kDroppedTransport;
    }
  }
  waiting_.push_back(Waiting{std::move(message), level, droppable});
  if (droppable) {
    droppable_.push_back(std::prev(waiting_.end()));
    if (level) levels_.emplace(waiting_.back().message.address, std::prev(droppable_.end()));
  }
  return result == PutResult::kWaiting ? Woken_() : result;
}

OscCommandInbox::PutResult OscCommandInbox::Woken_() {
  if (consumerAwake_) return PutResult::kWaiting;
  consumerAwake_ = true;
  return PutResult::kWakeConsumer;
}

void OscCommandInbox::EraseDroppable_(DroppablePlace place) {
  const Place at = *place;
  if (at->level) levels_.erase(at->message.address);
  waiting_.erase(at);
  droppable_.erase(place);
}

bool OscCommandInbox::Take(std::size_t most, std::vector<OscMessage>& into) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t taken = 0; taken < most && !waiting_.empty(); ++taken) {
    Waiting& oldest = waiting_.front();
    // The oldest droppable command is the oldest command when that is droppable.
    if (oldest.droppable) {
      if (oldest.level) levels_.erase(oldest.message.address);
      droppable_.pop_front();
    }
    into.push_back(std::move(oldest.message));
    waiting_.pop_front();
  }
  consumerAwake_ = !waiting_.empty();
  return consumerAwake_;
}

}  // namespace vell::osc
