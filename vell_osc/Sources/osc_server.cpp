#include "osc_server.h"

#include <QDebug>
#include <QMetaObject>
#include <algorithm>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "osc_batch_dispatch.h"
#include "osc_command_inbox.h"
#include "osc_datagram_reader.h"

namespace vell::osc {

OscServer::OscServer(unsigned short port, std::unique_ptr<OscProcInterface> processor)
    : processor_(std::move(processor)), inbox_(std::make_unique<OscCommandInbox>(kInboxCapacity)) {
  try {
    // Woken on the reader's thread; the batch runs on this object's thread.
    reader_ = std::make_unique<OscDatagramReader>(
        port, *inbox_,
        [this] { QMetaObject::invokeMethod(this, &OscServer::HandleWaitingCommands_, Qt::QueuedConnection); },
        [this](const std::string& address) {
          if (transportDropTold_.exchange(true)) return;
          QMetaObject::invokeMethod(
              this, [this, text = QString::fromStdString(address)] { emit TransportCommandDropped(text); },
              Qt::QueuedConnection);
        });
  } catch (const std::runtime_error& e) {
    qDebug() << "OSC server failed to bind port" << port << ":" << e.what();
    throw std::runtime_error("Unable to bind to OSC server port " + std::to_string(port) + ": " + e.what());
  }
  port_ = reader_->Port();
  std::cout << "****Opening port " << port_ << "\n" << std::flush;
}

OscServer::~OscServer() {
  reader_.reset();  // closes the socket; no wake-up comes after this
  std::cout << "****Closing port " << port_ << "\n" << std::flush;
  processor_.reset();
}

int OscServer::ReceiveBufferBytes() const { return reader_->ReceiveBufferBytes(); }

void OscServer::HandleWaitingCommands_() {
  // A processor that runs an event loop of its own must not start a second batch
  // inside this one: the outer one runs again when it returns.
  if (handling_) {
    wokenWhileHandling_ = true;
    return;
  }
  handling_ = true;
  wokenWhileHandling_ = false;
  const auto deadline = std::chrono::steady_clock::now() + kBatchTime;
  bool moreWaiting = inbox_->Take(kBatchSize - std::min(kBatchSize, taken_.size()), taken_);
  std::vector<OscMessage> batch = std::move(taken_);
  taken_.clear();
  const std::size_t handled = DispatchOscBatch(*processor_, batch, deadline);
  taken_.assign(std::make_move_iterator(batch.begin() + handled), std::make_move_iterator(batch.end()));
  handling_ = false;
  if (moreWaiting || !taken_.empty() || wokenWhileHandling_) HandleRestLater_();
}

void OscServer::HandleRestLater_() {
  // Events posted during a turn of the event loop are handled in the next one, so
  // the player's notifications of what this batch did (a song's load, which makes
  // the window take up the song) are handled a turn from now. The next batch is
  // posted from there, so that it runs a turn later still: the window takes up the
  // song, draws and reads its input in between, and no turn holds both a song's
  // take-up and the next load.
  QMetaObject::invokeMethod(
      this, [this] { QMetaObject::invokeMethod(this, &OscServer::HandleWaitingCommands_, Qt::QueuedConnection); },
      Qt::QueuedConnection);
}

}  // namespace vell::osc
