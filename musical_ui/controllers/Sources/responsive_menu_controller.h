#pragma once

// vell::qt::ResponsiveMenuController: wraps the main window's application menu
// (the window owns it), hands it the product's switches and display name, turns
// its signals into signals of its own for the main controller and the edit
// layer, keeps its undo, redo, save and share state current and opens the About
// window. GUI thread only; nothing throws.

#include <QString>
#include <QUrl>

#include <memory>

#include "qml_controller.h"

namespace vell::qt {

class VellMenuBarController;

class ResponsiveMenuController : public QmlController {
  Q_OBJECT

 public:
  ResponsiveMenuController(bool showAudioManager, QString appName, QObject* menu,
                           QQmlEngine* engine, bool oscEnabled, bool showPerformanceEssentials);
  ~ResponsiveMenuController() override;

 signals:
  // Help > About was chosen; the popup opens once the connected slots have run (a
  // slot may make it first: the menu's makeAboutWindow()).
  void AboutOpening();
  void midiCommandsClicked();
  void oscManagerClicked();
  void audioManagerClicked();
  void performanceEssentialsClicked();
  void UndoRequested();
  void RedoRequested();
  void DeleteRequested();
  void PlayPauseRequested();
  void StopRequested();
  void ContinuePlayRequested();
  void JumpToBarStartRequested();
  void SeekNextMarkerRequested();
  void SeekPrevMarkerRequested();
  void SeekNextBarRequested();
  void SeekPrevBarRequested();
  void ZoomInRequested();
  void ZoomOutRequested();
  void ViewPastLogsRequested();
  void ExportChangelogClicked(QUrl path);
  void getLatestChangelogClicked();
  void shareRequested();
  void saveRequested();
  void selectAllRequested();

 public slots:
  void UpdateUndoRedoState(bool canUndo, bool canRedo, bool canSave, bool canShare);
  void SetAdminPermission(bool admin);

 private slots:
  void AboutClicked_();

 private:
  std::unique_ptr<VellMenuBarController> nativeMenuBar_;
  QString applicationName_;
};

// vell::qt::VellMenuBarController: the controller of a native menu bar
// ("VellMenuBar"); the application menu's controller can drive one, but the
// program attaches none.
class VellMenuBarController : public QmlController {
  Q_OBJECT
 public:
  using QmlController::QmlController;
 signals:
  void getLatestChangelogClicked();
};

}  // namespace vell::qt
