/*
 * Keeps one controller per open notice and, each time another is opened, first drops those whose
 * window is gone or hidden, so a closed notice lasts until the next Open or the destructor.
 */
#include "notice_windows.h"

#include <QWindow>

#include <algorithm>

#include "dialog_controller.h"

namespace vell::qt {

namespace {
constexpr int kWarning = 1;
}

NoticeWindows::NoticeWindows(QQmlEngine* engine, QObject* mainWindow) : engine_(engine), mainWindow_(mainWindow) {}

// Defined here because destroying the vector needs the complete DialogController, which the header
// only forward-declares.
NoticeWindows::~NoticeWindows() = default;

void NoticeWindows::Open(const std::string& title, const std::string& text) {
  // The notices the operator closed are done with.
  std::erase_if(notices_, [](const std::unique_ptr<DialogController>& notice) {
    auto* window = qobject_cast<QWindow*>(notice->GetQmlObject());
    return !window || !window->isVisible();
  });
  notices_.push_back(DialogController::Notice(text, title, kWarning, mainWindow_, engine_));
}

}  // namespace vell::qt
