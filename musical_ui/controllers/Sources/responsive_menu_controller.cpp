/*
 * Passes state and events both ways between the QML menu and the rest of the program. The
 * constructor writes the product's switches and name into the menu as properties, then forwards
 * the menu's signals straight to signals of this class; only the About click goes through a slot,
 * because it also opens a window. In the other direction, the two public slots write properties:
 * undo, redo, save and share state to this menu and to a native menu bar where there is one, the
 * admin permission to the native bar alone.
 */
#include "responsive_menu_controller.h"

#include <QMetaObject>

namespace vell::qt {

ResponsiveMenuController::ResponsiveMenuController(bool showAudioManager, QString appName,
                                                   QObject* menu, QQmlEngine* engine,
                                                   bool oscEnabled, bool showPerformanceEssentials)
    : QmlController(menu, engine), applicationName_(std::move(appName)) {
  SetQmlProperty("showAudioManager", showAudioManager);
  SetQmlProperty("oscEnabled", oscEnabled);
  SetQmlProperty("showPerformanceEssentials", showPerformanceEssentials);
  // appName was moved into applicationName_ by the initialiser list, so the member is what still
  // holds the text.
  SetQmlProperty("appName", applicationName_);

  if (!menu) return;
  // These connections are matched by signature text at run time: a signal renamed in QML or here
  // still compiles, and its menu item then does nothing but log a warning.
  connect(menu, SIGNAL(aboutClicked()), this, SLOT(AboutClicked_()));
  connect(menu, SIGNAL(performanceEssentialsClicked()), this, SIGNAL(performanceEssentialsClicked()));
  connect(menu, SIGNAL(midiCommandsClicked()), this, SIGNAL(midiCommandsClicked()));
  if (oscEnabled) connect(menu, SIGNAL(oscManagerClicked()), this, SIGNAL(oscManagerClicked()));
  connect(menu, SIGNAL(audioManagerClicked()), this, SIGNAL(audioManagerClicked()));
  connect(menu, SIGNAL(playPause()), this, SIGNAL(PlayPauseRequested()));
  connect(menu, SIGNAL(stop()), this, SIGNAL(StopRequested()));
  connect(menu, SIGNAL(continuePlay()), this, SIGNAL(ContinuePlayRequested()));
  connect(menu, SIGNAL(nextMarker()), this, SIGNAL(SeekNextMarkerRequested()));
  connect(menu, SIGNAL(previousMarker()), this, SIGNAL(SeekPrevMarkerRequested()));
  connect(menu, SIGNAL(nextBar()), this, SIGNAL(SeekNextBarRequested()));
  connect(menu, SIGNAL(previousBar()), this, SIGNAL(SeekPrevBarRequested()));
  connect(menu, SIGNAL(zoomIn()), this, SIGNAL(ZoomInRequested()));
  connect(menu, SIGNAL(zoomOut()), this, SIGNAL(ZoomOutRequested()));
  connect(menu, SIGNAL(deleteSelected()), this, SIGNAL(DeleteRequested()));
  connect(menu, SIGNAL(undo()), this, SIGNAL(UndoRequested()));
  connect(menu, SIGNAL(redo()), this, SIGNAL(RedoRequested()));
  connect(menu, SIGNAL(getLatestLogClicked()), this, SIGNAL(getLatestChangelogClicked()));
  connect(menu, SIGNAL(saveClicked()), this, SIGNAL(saveRequested()));
  connect(menu, SIGNAL(shareClicked()), this, SIGNAL(shareRequested()));
  connect(menu, SIGNAL(selectAll()), this, SIGNAL(selectAllRequested()));
}

ResponsiveMenuController::~ResponsiveMenuController() = default;

void ResponsiveMenuController::UpdateUndoRedoState(bool canUndo, bool canRedo, bool canSave,
                                                   bool canShare) {
  for (QmlController* target : {static_cast<QmlController*>(nativeMenuBar_.get()),
                                static_cast<QmlController*>(this)}) {
    // A missing native bar gives a null target, and a controller may have no QML object; either is
    // skipped and the other still gets all four values.
    if (!target || !target->GetQmlObject()) continue;
    target->SetQmlProperty("canUndo", canUndo);
    target->SetQmlProperty("canRedo", canRedo);
    target->SetQmlProperty("canSave", canSave);
    target->SetQmlProperty("canShare", canShare);
  }
}

void ResponsiveMenuController::SetAdminPermission(bool admin) {
  // The in-window menu takes the permission from the main window.
  if (nativeMenuBar_ && nativeMenuBar_->GetQmlObject())
    nativeMenuBar_->SetQmlProperty("isAdmin", admin);
}

void ResponsiveMenuController::AboutClicked_() {
  emit AboutOpening();
  // Read after the signal, so that a window made by a directly connected slot is found; a null
  // value opens nothing.
  if (auto* about = GetQmlProperty("aboutWindow").value<QObject*>())
    QMetaObject::invokeMethod(about, "open");
}

}  // namespace vell::qt
