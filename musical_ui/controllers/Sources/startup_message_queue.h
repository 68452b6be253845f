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
// message the usual way, where a new message replaces the open one.
//
// A message is kept as the way to make its dialog, so its window exists only while it is
// the one shown, whatever other windows exist. A dialog that does not open (its settings
// say it is not to be shown) is passed over.
//
// Ownership: the main controller owns the queue; the queue owns the dialog it shows.
// GUI thread only; nothing here throws.

#include <QObject>

#include <functional>
#include <list>
#include <memory>

class QWindow;

namespace vell::qt {

class DialogController;

class StartupMessageQueue : public QObject {
  Q_OBJECT

 public:
  // The order in which kept messages open.
  enum class Place { Raised, UpdateNotice, StartNotice };
  using MakeDialog = std::function<std::unique_ptr<DialogController>()>;

  StartupMessageQueue();
  ~StartupMessageQueue() override;

  // Keeps the message and returns true until the start-up's messages have all been
  // closed; then returns false and keeps nothing.
  bool Offer(Place place, MakeDialog makeDialog);
  // The start-up is over: the first kept message opens (or the queue is done at once).
  void Release();
  bool Done() const { return state_ == State::Done; }

 signals:
  // A kept message opened in this window.
  void Opened(QWindow* window);

 private:
  enum class State { Keeping, Showing, Done };
  struct Kept {
    Place place;
    MakeDialog makeDialog;
  };

  void OpenNext_();

  State state_ = State::Keeping;
  std::list<Kept> kept_;
  std::unique_ptr<DialogController> open_;
};

}  // namespace vell::qt
