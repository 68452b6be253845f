#include "osc_datagram_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <stdexcept>

#include "osc_command_inbox.h"
#include "osc_message.h"

namespace vell::osc {

namespace {

using Clock = std::chrono::steady_clock;

// One line a second while datagrams are dropped, with that second's count.
class OverflowReport {
 public:
  explicit OverflowReport(std::size_t capacity) : capacity_(capacity) {}

  void Dropped() {
    if (dropped_++ == 0) since_ = Clock::now();
  }
  void ReportIfDue() {
    if (dropped_ == 0 || Clock::now() - since_ < std::chrono::seconds(1)) return;
    std::cerr << "OSC overflow: " << dropped_ << (dropped_ == 1 ? " datagram" : " datagrams")
              << " dropped in the last second (the oldest of " << capacity_ << " commands waiting for the player)\n"
              << std::flush;
    dropped_ = 0;
  }

 private:
  const std::size_t capacity_;
  unsigned long long dropped_ = 0;
  Clock::time_point since_;
};

}  // namespace

OscDatagramReader::OscDatagramReader(unsigned short port, OscCommandInbox& inbox, std::function<void()> wake)
    : inbox_(inbox), wake_(std::move(wake)) {
  if (!socket_.bind(QHostAddress::Any, port)) throw std::runtime_error(socket_.errorString().toStdString());
  stopSignal_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopSignal_ < 0) throw std::runtime_error("no event descriptor for the OSC reader");
  thread_ = std::thread([this] { Run_(); });
}

OscDatagramReader::~OscDatagramReader() {
  stopping_ = true;
  const uint64_t one = 1;
  if (::write(stopSignal_, &one, sizeof one) < 0) {
    // The reader looks at stopping_ at least every 250 ms anyway.
  }
  thread_.join();
  ::close(stopSignal_);
  socket_.close();
}

void OscDatagramReader::Run_() {
  OverflowReport overflow(inbox_.Capacity());
  const auto take = [&](const char* data, std::size_t size) {
    OscMessage message;
    try {
      size_t consumed = 0;
      message = ParseOscMessage(reinterpret_cast<const uint8_t*>(data), size, consumed);
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n" << std::flush;
      return;
    }
    switch (inbox_.Put(std::move(message))) {
      case OscCommandInbox::PutResult::kWakeConsumer:
        wake_();
        break;
      case OscCommandInbox::PutResult::kDroppedOldest:
        overflow.Dropped();
        break;
      case OscCommandInbox::PutResult::kWaiting:
        break;
    }
    overflow.ReportIfDue();
  };
  const auto stop = [this] { return stopping_.load(); };
  while (!stopping_) {
    pollfd waits[2] = {{socket_.descriptor(), POLLIN, 0}, {stopSignal_, POLLIN, 0}};
    // The timeout tells the last second of an overflow once the traffic has stopped.
    ::poll(waits, 2, 250);
    socket_.ReadWaiting(take, stop);
    overflow.ReportIfDue();
  }
}

}  // namespace vell::osc
