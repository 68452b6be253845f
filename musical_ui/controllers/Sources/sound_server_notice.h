#pragma once

// vell::qt::SoundServerNotice: while the sound server takes no audio from the
// playing stream (stalled, or a start it has not answered), a message window says
// so ("Waiting for the sound server…"), and it closes by itself once sound flows
// again or playback stops. Unlike the other messages it blocks nothing and takes
// no keys: the operator stops, pauses or changes the song from the main window as
// always while it is open. The audio engine reports the wait through
// notify::guiDispatcher on its own threads; the window is made and closed on the
// GUI thread. When the output that played goes away, a notice of the same kind
// says which one and where the sound went (or that no output is left); it stays
// until the operator closes it, and a later one replaces it.

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>

class QQmlEngine;
class QTimer;

namespace vell::qt {

class QmlController;

class SoundServerNotice : public QObject {
  Q_OBJECT

 public:
  // The notice opens over `mainWindow`.
  SoundServerNotice(QQmlEngine* engine, QObject* mainWindow);
  ~SoundServerNotice() override;

 private:
  void SetWaiting_(bool waiting);
  void ShowOutputNotice_(const std::string& text);

  QQmlEngine* engine_;
  QPointer<QObject> mainWindow_;
  std::unique_ptr<QmlController> window_;
  std::unique_ptr<QmlController> outputWindow_;
  QTimer* closeTimer_;  // closes the waiting notice once the wait has stayed over
};

}  // namespace vell::qt
