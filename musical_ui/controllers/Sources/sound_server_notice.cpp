#include "sound_server_notice.h"

#include <QMetaObject>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include "dialog_controller.h"
#include "notify/gui_dispatcher.h"
#include "qml_controller.h"
#include "rich_text.h"

namespace vell::qt {

namespace {
const char* const kHeading = "Waiting for the sound server\u2026";
const char* const kExplanation =
    "The sound server (PulseAudio or PipeWire) has taken no audio for more than a second, so "
    "nothing is heard. Playback goes on from where it stands as soon as the server answers, and "
    "this notice then closes by itself. Stop and Pause work as usual meanwhile.";
const char* const kOutputHeading = "Sound Output Changed";
}  // namespace

SoundServerNotice::SoundServerNotice(QQmlEngine* engine, QObject* mainWindow)
    : engine_(engine), mainWindow_(mainWindow), closeTimer_(new QTimer(this)) {
  // The close waits for the reports already on their way: a wait that ends and
  // starts again at once (a desk's Play from the playhead while the server is away
  // moves the playhead, then plays) leaves the notice as it stands instead of
  // closing and opening it, which cost the window over 100 ms a press.
  closeTimer_->setSingleShot(true);
  closeTimer_->setInterval(0);
  connect(closeTimer_, &QTimer::timeout, this, [this] {
    if (window_ && window_->GetQmlObject()) window_->SetVisible(false);
  });
  notify::guiDispatcher.SubscribeSoundServerWaiting(this, [this](bool waiting) {
    QMetaObject::invokeMethod(this, [this, waiting] { SetWaiting_(waiting); }, Qt::QueuedConnection);
  });
  notify::guiDispatcher.SubscribeOutputNotice(this, [this](const std::string& text) {
    QMetaObject::invokeMethod(this, [this, text] { ShowOutputNotice_(text); }, Qt::QueuedConnection);
  });
}

SoundServerNotice::~SoundServerNotice() { notify::guiDispatcher.Unsubscribe(this); }

void SoundServerNotice::SetWaiting_(bool waiting) {
  if (!waiting) {
    if (window_ && !closeTimer_->isActive()) closeTimer_->start();
    return;
  }
  closeTimer_->stop();
  // Made once and shown again (still open from the last report: the operator reads
  // the one notice).
  if (window_ && window_->GetQmlObject()) {
    if (!window_->GetQmlObject()->property("visible").toBool()) window_->SetVisible(true);
    return;
  }
  window_ = std::make_unique<QmlController>(
      engine_, QUrl(QString::fromLatin1(DialogController::kDocumentUrl)), mainWindow_.data(), true,
      QVariantMap{{"title", QString::fromUtf8(kHeading)},
                  {"text", QString::fromStdString(RichMessage(std::string(kExplanation)))},
                  {"type", QStringLiteral("info")},
                  {"blocking", false}});
  if (window_->GetQmlObject()) window_->SetVisible(true);
}

void SoundServerNotice::ShowOutputNotice_(const std::string& text) {
  if (outputWindow_ && outputWindow_->GetQmlObject()) outputWindow_->SetVisible(false);
  // The text names outputs as the server does: shown as it stands, never as markup.
  outputWindow_ = std::make_unique<QmlController>(
      engine_, QUrl(QString::fromLatin1(DialogController::kDocumentUrl)), mainWindow_.data(), true,
      QVariantMap{{"title", QString::fromUtf8(kOutputHeading)},
                  {"text", QString::fromStdString(RichMessage(EscapeOutsideText(text)))},
                  {"type", QStringLiteral("info")},
                  {"blocking", false}});
  if (outputWindow_->GetQmlObject()) outputWindow_->SetVisible(true);
}

}  // namespace vell::qt
