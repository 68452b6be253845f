#pragma once

// vell::qt::StartupMessageQueue: the messages of a start-up, shown one at a time, so that
// none is destroyed by the next before the operator has read it.
//
// From the main controller's construction until the event loop first turns (Release),
// every message offered is kept and none is shown. Then they open one after another:
// first the messages raised (errors and notices, in the order raised), then the update
// notice ("Files Were Updated"), then the performance-essentials notice. Each stays open
// until the operator closes it; then the next opens. A message offered while start-up
// messages are still open or waiting takes its place among them by the same order. Once
// the last has been closed the queue is done and Offer refuses: the caller then shows its
// message the usual way, where a new message replaces the open one and a repeat of the
// open one is counted on it.
//
// A failure that repeats (a desk sending the same command again and again) is not a pile
// of windows: a message with the same heading and text as one waiting or open is not kept
// again, and that one's heading counts it ("Playback Error (20 times)"), on screen at once
// when it is open. At most kMostWaiting different messages wait; a further one is written
// to standard error instead, and the last message shown says how many were not shown.
//
// A message is kept as the way to make its dialog, so its window exists only while it is
// the one shown, whatever other windows exist. A dialog that does not open (its settings
// say it is not to be shown) is passed over. Messages still kept when the queue goes (the
// main window's construction failed after they were raised) are written to standard error.
//
// Ownership: the main controller owns the queue; the queue owns the dialog it shows.
// GUI thread only; nothing here throws.

#include <QObject>

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "counted_message.h"

class QWindow;

namespace vell::qt {

class DialogController;

class StartupMessageQueue : public QObject {
  Q_OBJECT

 public:
  // The order in which kept messages open.
  enum class Place { Raised, UpdateNotice, StartNotice };
  // Makes the dialog with the heading and the text it is to show, which may carry the
  // count of its repeats and the note of messages not shown.
  using MakeDialog = std::function<std::unique_ptr<DialogController>(const std::string& title, const std::string& text)>;
  static constexpr std::size_t kMostWaiting = 20;

  StartupMessageQueue();
  ~StartupMessageQueue() override;

  // Keeps the message (or counts it on an equal one) and returns true until the
  // start-up's messages have all been closed; then returns false and keeps nothing.
  bool Offer(Place place, const std::string& title, const std::string& text, MakeDialog makeDialog);
  // The start-up is over: the first kept message opens (or the queue is done at once).
  void Release();
  bool Done() const { return state_ == State::Done; }

 signals:
  // A kept message opened in this window.
  void Opened(QWindow* window);

 private:
  enum class State { Keeping, Showing, Done };
  struct Message : CountedMessage {
    Place place;
    MakeDialog makeDialog;
  };

  void NotShown_(const std::string& title, const std::string& text);
  // The text of the last message shown: with the note of the messages not shown.
  std::string WithNoteOfTheNotShown_(const std::string& text) const;
  void OpenNext_();

  State state_ = State::Keeping;
  std::list<Message> kept_;
  std::unique_ptr<Message> shown_;
  std::unique_ptr<DialogController> open_;
  // The messages refused since the last note of them was shown.
  std::set<std::pair<std::string, std::string>> notShown_;
};

}  // namespace vell::qt
