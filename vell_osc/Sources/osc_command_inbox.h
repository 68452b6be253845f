#pragma once
// Decoded commands waiting for the GUI thread: the datagram reader's thread puts
// them in, the OSC server takes them out a batch at a time.
//
// A level command (osc_command_kinds.h) takes the place of a waiting one of the
// same address: the older is dropped and the newer goes to the back, so a flood of
// volume changes holds one waiting command whatever its rate, and the newest level
// of each kind still comes after whatever came before it.
//
// It holds at most `capacity` commands. When one more comes, a command that only
// changes a level or takes a step makes room: the oldest of those waiting, or the
// new one itself when it is such a command and none waits. Only when nothing but
// transport waits and a transport command comes does the oldest command go; Put
// then says so and names it. The caller counts what was dropped.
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
  enum class PutResult { kWaiting, kWakeConsumer, kDroppedLevelOrStep, kDroppedTransport };

  explicit OscCommandInbox(std::size_t capacity);

  // On kDroppedTransport, `droppedAddress` (when given) receives the dropped
  // command's address.
  PutResult Put(OscMessage message, std::string* droppedAddress = nullptr);
  // Moves up to `most` of the oldest commands to the back of `into`; true when some
  // are left waiting (the consumer takes again without being woken).
  bool Take(std::size_t most, std::vector<OscMessage>& into);

  std::size_t Capacity() const { return capacity_; }

 private:
  struct Waiting {
    OscMessage message;
    bool level = false;
    bool droppable = false;
  };
  using Place = std::list<Waiting>::iterator;
  using DroppablePlace = std::list<Place>::iterator;

  void EraseDroppable_(DroppablePlace place);
  PutResult Woken_();

  const std::size_t capacity_;
  std::mutex mutex_;
  std::list<Waiting> waiting_;
  // The waiting commands that may be dropped first, oldest first.
  std::list<Place> droppable_;
  // The waiting level command of each address.
  std::unordered_map<std::string, DroppablePlace> levels_;
  bool consumerAwake_ = false;
};

}  // namespace vell::osc
