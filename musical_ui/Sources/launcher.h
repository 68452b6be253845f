#pragma once

// vell::qt::Launcher: between the application and the main window. Its
// constructor does the start-up: it makes the product data folder, loads the
// installation's current show, asks the web service which of the show's files
// are missing or outdated here, and opens the main window over the show. When
// the user closes the main window, the launcher asks what to do with unsaved
// edits and then ends the event loop.
//
// Ownership: the application owns the launcher; the launcher owns the product
// description, the main controller and its own dialogs. Members go in reverse
// order: the product description last of all users of it is destroyed first
// only after the main controller, which keeps a plain pointer to it, has gone
// (see the member order below).
//
// Threads: GUI thread only. The web request of the start-up blocks the
// constructor in a local event loop while no window is open.

#include <QObject>
#include <QString>

#include "update_notice.h"

#include <memory>
#include <string>
#include <vector>

class QQmlApplicationEngine;
struct CurrentShow;

namespace vell {
class PlayerFactory;
}

namespace vell::qt {

class DialogController;
class InputDialogController;
class MusicalMainController;

class Launcher : public QObject {
  Q_OBJECT

 public:
  Launcher(QQmlApplicationEngine* engine, std::unique_ptr<vell::PlayerFactory> factory,
           QObject* parent);
  ~Launcher() override;

  MusicalMainController* GetMainController() const { return mainController_.get(); }
  const QString& UpdateNotice() const { return updateNotice_; }

 public slots:
  void LaunchAdMainController();
  void ClosingSaveQuery();
  void CloseAfterSave();
  void CloseApp();
  void NegateClose();
  void deleteSavePromptDialog();
  void CancelDownload();

 private:
  void StartMainWindow_();
  void ShowStartError_(const std::string& title, const std::string& text);

  std::unique_ptr<InputDialogController> savePrompt_;
  bool closeRequested_ = false;
  std::unique_ptr<DialogController> messageDialog_;
  QString updateNotice_;
  std::unique_ptr<vell::PlayerFactory> factory_;
  std::shared_ptr<CurrentShow> currentShow_;
  // Declared after the factory so that it goes first: it keeps a plain pointer
  // to the factory.
  std::unique_ptr<MusicalMainController> mainController_;
  QQmlApplicationEngine* engine_ = nullptr;
};


}  // namespace vell::qt
