#pragma once
// Decoded commands waiting for the GUI thread: the datagram reader's thread puts
// them in, the OSC server takes them out a batch at a time.
//
// It holds at most `capacity` commands: one more takes the place of the oldest,
// which is dropped and counted by the caller. A level command (osc_command_kinds.h) takes the place of a waiting one
// of the same address: the older is dropped and the newer goes to the back, so a
// flood of volume changes holds one waiting command whatever its rate, and the
// newest level of each kind still comes after whatever came before it.
//
// Waking: Put says when the consumer must be woken, which is once after Take left
// the inbox empty; in between the consumer knows it has more to take. Threads: any
// thread may put and take; one mutex guards it, held only to move commands.
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "osc_message.h"

namespace vell::osc {

class OscCommandInbox {
 public:
  enum class PutResult { kWaiting, kWakeConsumer, kDroppedOldest };

  explicit OscCommandInbox(std::size_t capacity);

  PutResult Put(OscMessage message);
  // Moves up to `most` of the oldest commands to the back of `into`; true when some
  // are left waiting (the consumer takes again without being woken).
  bool Take(std::size_t most, std::vector<OscMessage>& into);

  std::size_t Capacity() const { return capacity_; }

 private:
  struct Waiting {
    OscMessage message;
    bool level = false;
  };

  const std::size_t capacity_;
  std::mutex mutex_;
  std::list<Waiting> waiting_;
  // The waiting level command of each address.
  std::unordered_map<std::string, std::list<Waiting>::iterator> levels_;
  bool consumerAwake_ = false;
};

}  // namespace vell::osc
