#include "startup_message_queue.h"

#include <QWindow>

#include <algorithm>
#include <iostream>

#include "dialog_controller.h"
#include "rich_text.h"

namespace vell::qt {

StartupMessageQueue::StartupMessageQueue() : QObject(nullptr) {}

StartupMessageQueue::~StartupMessageQueue() {
  // A start that failed after these were raised (the main window was never made) or a
  // program that ended first: what they said is not lost.
  for (const Message& message : kept_)
    std::cerr << "Message not shown, the program ended first: " << message.ShownTitle() << ": "
              << MessageAsPlainText(message.text) << std::endl;
}

bool StartupMessageQueue::Offer(Place place, const std::string& title, const std::string& text,
                                MakeDialog makeDialog) {
  if (state_ == State::Done) return false;
  if (shown_ && shown_->Equals(title, text)) {
    ++shown_->times;
    if (open_) open_->SetQmlProperty("title", QString::fromStdString(shown_->ShownTitle()));
    return true;
  }
  const auto equal = std::find_if(kept_.begin(), kept_.end(),
                                  [&](const Message& kept) { return kept.Equals(title, text); });
  if (equal != kept_.end()) {
    ++equal->times;
    return true;
  }
  if (kept_.size() >= kMostWaiting) {
    NotShown_(title, text);
    return true;
  }
  // After every kept message of the same place or an earlier one: raised messages stay
  // in the order raised, and all of them come before the two notices.
  const auto at = std::find_if(kept_.begin(), kept_.end(), [place](const Message& kept) { return kept.place > place; });
  kept_.insert(at, Message{{title, text}, place, std::move(makeDialog)});
  return true;
}

void StartupMessageQueue::NotShown_(const std::string& title, const std::string& text) {
  if (!notShown_.emplace(title, text).second) return;
  std::cerr << "Message not shown, " << kMostWaiting << " others were waiting: " << title << ": "
            << MessageAsPlainText(text) << std::endl;
}

std::string StartupMessageQueue::WithNoteOfTheNotShown_(const std::string& text) const {
  const std::size_t count = notShown_.size();
  const std::string note = count == 1 ? "1 more message was not shown, as too many were waiting; standard error lists it."
                                      : std::to_string(count) +
                                            " more messages were not shown, as too many were waiting; standard error "
                                            "lists them.";
  return WithClosingParagraph(text, note);
}

void StartupMessageQueue::Release() {
  if (state_ != State::Keeping) return;
  state_ = State::Showing;
  OpenNext_();
}

void StartupMessageQueue::OpenNext_() {
  open_.reset();
  shown_.reset();
  while (!kept_.empty()) {
    shown_ = std::make_unique<Message>(std::move(kept_.front()));
    kept_.pop_front();
    const bool carriesTheNote = kept_.empty() && !notShown_.empty();
    open_ = shown_->makeDialog(shown_->ShownTitle(),
                               carriesTheNote ? WithNoteOfTheNotShown_(shown_->text) : shown_->text);
    auto* window = open_ ? qobject_cast<QWindow*>(open_->GetQmlObject()) : nullptr;
    if (!window || !window->isVisible()) {
      open_.reset();
      shown_.reset();
      continue;
    }
    if (carriesTheNote) notShown_.clear();
    // Closed, it counts no more repeats: one that comes before the next opens waits anew.
    // Queued: the closed dialog is deleted outside its own window's signal.
    connect(
        window, &QWindow::visibleChanged, this,
        [this](bool visible) {
          if (visible) return;
          shown_.reset();
          QMetaObject::invokeMethod(this, &StartupMessageQueue::OpenNext_, Qt::QueuedConnection);
        },
        Qt::SingleShotConnection);
    emit Opened(window);
    return;
  }
  state_ = State::Done;
}

}  // namespace vell::qt
