#pragma once

// vell::qt::MusicalApp is the program's application object: its constructor performs the whole
// run (console switch, Qt Quick style and scaling policy, QGuiApplication, QML engine, the
// start-up window, the event loop). An std::exception that escapes the run is written to the
// error log "vell_ad_error_log.txt" in the product data folder (the working directory when the
// folder could not be made) and is not passed on; ExitStatus() then tells main to exit with
// status 1, as it does after a start-up that could not open the show.
//
// It owns, and destroys in this order: the start-up window, the engine, the QGuiApplication.
// Main thread (which becomes the GUI thread) only. argc and argv must outlive the object.

#include <QObject>

#include <memory>

class QGuiApplication;
class QQmlApplicationEngine;

namespace vell {
class PlayerFactory;
}

namespace vell::qt {

class Launcher;

class MusicalApp : public QObject {
 public:
  // Runs the program; takes the factory over.
  MusicalApp(int& argc, char** argv, std::unique_ptr<vell::PlayerFactory>& factory);
  ~MusicalApp() override;

  bool EndedByException() const { return endedByException_; }
  // The program's exit status: 1 after an exception or a failed start-up, else the event
  // loop's.
  int ExitStatus() const { return endedByException_ ? 1 : exitStatus_; }

 private:
  std::unique_ptr<QGuiApplication> application_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  std::unique_ptr<Launcher> launcher_;
  bool endedByException_ = false;
  int exitStatus_ = 0;
};

}  // namespace vell::qt
