#include "osc_command_inbox.h"

#include "osc_command_kinds.h"

namespace vell::osc {

OscCommandInbox::OscCommandInbox(std::size_t capacity) : capacity_(capacity) {}

OscCommandInbox::PutResult OscCommandInbox::Put(OscMessage message) {
  // Classified before the lock: the reader thread parses, the consumer waits less.
  const bool level = IsLevelCommand(message.address);
  std::lock_guard<std::mutex> lock(mutex_);
  if (level) {
    const auto older = levels_.find(message.address);
    if (older != levels_.end()) {
      waiting_.erase(older->second);
      levels_.erase(older);
    }
  }
  // Full: the oldest goes, so that what is left to run once a flood ends is its
  // newest commands, and the command after it gets in.
  const bool dropped = waiting_.size() >= capacity_;
  if (dropped) {
    if (waiting_.front().level) levels_.erase(waiting_.front().message.address);
    waiting_.pop_front();
  }
  waiting_.push_back(Waiting{std::move(message), level});
  if (level) levels_.emplace(waiting_.back().message.address, std::prev(waiting_.end()));
  if (dropped) return PutResult::kDroppedOldest;
  if (consumerAwake_) return PutResult::kWaiting;
  consumerAwake_ = true;
  return PutResult::kWakeConsumer;
}

bool OscCommandInbox::Take(std::size_t most, std::vector<OscMessage>& into) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t taken = 0; taken < most && !waiting_.empty(); ++taken) {
    Waiting& oldest = waiting_.front();
    if (oldest.level) levels_.erase(oldest.message.address);
    into.push_back(std::move(oldest.message));
    waiting_.pop_front();
  }
  consumerAwake_ = !waiting_.empty();
  return consumerAwake_;
}

}  // namespace vell::osc
