#include "startup_message_queue.h"

#include <QWindow>

#include <algorithm>

#include "dialog_controller.h"

namespace vell::qt {

StartupMessageQueue::StartupMessageQueue() : QObject(nullptr) {}

StartupMessageQueue::~StartupMessageQueue() = default;

bool StartupMessageQueue::Offer(Place place, MakeDialog makeDialog) {
  if (state_ == State::Done) return false;
  // After every kept message of the same place or an earlier one: raised messages stay
  // in the order raised, and all of them come before the two notices.
  const auto at = std::find_if(kept_.begin(), kept_.end(), [place](const Kept& kept) { return kept.place > place; });
  kept_.insert(at, Kept{place, std::move(makeDialog)});
  return true;
}

void StartupMessageQueue::Release() {
  if (state_ != State::Keeping) return;
  state_ = State::Showing;
  OpenNext_();
}

void StartupMessageQueue::OpenNext_() {
  open_.reset();
  while (!kept_.empty()) {
    MakeDialog makeDialog = std::move(kept_.front().makeDialog);
    kept_.pop_front();
    open_ = makeDialog();
    auto* window = open_ ? qobject_cast<QWindow*>(open_->GetQmlObject()) : nullptr;
    if (!window || !window->isVisible()) {
      open_.reset();
      continue;
    }
    // Queued: the closed dialog is deleted outside its own window's signal.
    connect(
        window, &QWindow::visibleChanged, this,
        [this](bool visible) {
          if (!visible) QMetaObject::invokeMethod(this, &StartupMessageQueue::OpenNext_, Qt::QueuedConnection);
        },
        Qt::SingleShotConnection);
    emit Opened(window);
    return;
  }
  state_ = State::Done;
}

}  // namespace vell::qt
