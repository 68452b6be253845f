/*
 * Runs a thread that waits on the UDP socket and an event descriptor, decodes each datagram and
 * puts the message into the inbox. What Put answers decides the next step: wake the consumer,
 * count a dropped command, or nothing. The same thread prints the counted reports, its own two and
 * the shared one for processing errors. The destructor sets stopping_, signals the descriptor and
 * joins the thread before it closes either descriptor.
 */
#include "osc_datagram_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <stdexcept>

#include "osc_command_inbox.h"
#include "osc_error_report.h"
#include "osc_message.h"

namespace vell::osc {

namespace {

using Clock = std::chrono::steady_clock;

// One line a second while commands are dropped, with that second's count.
class OverflowReport {
 public:
  explicit OverflowReport(std::size_t capacity) : capacity_(capacity) {}

  // The first drop after a report starts the one-second window, so a quiet stretch before it is
  // not taken for part of that second. Transport drops are counted in both totals.
  void Dropped(bool transport) {
    if (dropped_++ == 0) since_ = Clock::now();
    if (transport) ++transport_;
  }
  void ReportIfDue() {
    if (dropped_ == 0 || Clock::now() - since_ < std::chrono::seconds(1)) return;
    std::cerr << "OSC overflow: " << dropped_ << (dropped_ == 1 ? " command" : " commands")
              << " dropped in the last second, " << transport_ << " of them transport (at most " << capacity_
              << " commands wait for the player; levels and steps are dropped first)\n"
              << std::flush;
    dropped_ = 0;
    transport_ = 0;
  }

 private:
  const std::size_t capacity_;
  unsigned long long dropped_ = 0;
  unsigned long long transport_ = 0;
  Clock::time_point since_;
};

}  // namespace

OscDatagramReader::OscDatagramReader(unsigned short port, OscCommandInbox& inbox, std::function<void()> wake,
                                     std::function<void(const std::string&)> transportDropped)
    : inbox_(inbox), wake_(std::move(wake)), transportDropped_(std::move(transportDropped)) {
  if (!socket_.bind(QHostAddress::Any, port)) throw std::runtime_error(socket_.errorString().toStdString());
  stopSignal_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopSignal_ < 0) throw std::runtime_error("no event descriptor for the OSC reader");
  // Started last, because Run_ uses the bound socket and the event descriptor at once.
  thread_ = std::thread([this] { Run_(); });
}

OscDatagramReader::~OscDatagramReader() {
  // Set before the write, so the thread finds it true when the write wakes it. Nothing reads the
  // descriptor, so it stays readable and a poll entered later returns at once too.
  stopping_ = true;
  const uint64_t one = 1;
  if (::write(stopSignal_, &one, sizeof one) < 0) {
    // The reader looks at stopping_ at least every 250 ms anyway.
  }
  // Joined before the closes, since the thread polls both descriptors until it returns.
  thread_.join();
  ::close(stopSignal_);
  socket_.close();
}

void OscDatagramReader::Run_() {
  OverflowReport overflow(inbox_.Capacity());
  OscErrorReport malformed("malformed OSC datagrams");
  const auto reportIfDue = [&] {
    overflow.ReportIfDue();
    malformed.ReportIfDue();
    OscErrorReport::ForProcessing().ReportIfDue();
  };
  std::string dropped;
  const auto take = [&](const char* data, std::size_t size) {
    OscMessage message;
    try {
      size_t consumed = 0;
      message = ParseOscMessage(reinterpret_cast<const uint8_t*>(data), size, consumed);
    } catch (const std::exception& e) {
      malformed.Report(e.what(), std::string(e.what()) + "\n");
      return;
    }
    switch (inbox_.Put(std::move(message), &dropped)) {
      case OscCommandInbox::PutResult::kWakeConsumer:
        wake_();
        break;
      case OscCommandInbox::PutResult::kDroppedLevelOrStep:
        overflow.Dropped(false);
        break;
      case OscCommandInbox::PutResult::kDroppedTransport:
        overflow.Dropped(true);
        if (transportDropped_) transportDropped_(dropped);
        break;
      case OscCommandInbox::PutResult::kWaiting:
        break;
    }
    // Checked here as well as in the loop, so that a due line need not wait for ReadWaiting to
    // return.
    reportIfDue();
  };
  const auto stop = [this] { return stopping_.load(); };
  while (!stopping_) {
    pollfd waits[2] = {{socket_.descriptor(), POLLIN, 0}, {stopSignal_, POLLIN, 0}};
    // The timeout tells the last second of an overflow once the traffic has stopped.
    ::poll(waits, 2, 250);
    socket_.ReadWaiting(take, stop);
    reportIfDue();
  }
}

}  // namespace vell::osc
