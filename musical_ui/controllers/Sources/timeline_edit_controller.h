#pragma once

// vell::qt::TimelineEditController: the controller of the editor bar
// (TimeLineEditorBar). It enables edit and delete from the selection, undo,
// redo, save and share from the editor and the edit model's flags, turns the
// bar's edit, delete, undo and redo presses into requests, and marks the edit
// log as modified, saved or shared (needs-save and needs-upload, each change
// announced through notify::callbackDispatcher).
//
// Ownership: the edit controller owns it; it wraps the bar item (not owned)
// and keeps a plain pointer to the edit model, which outlives it.
// Threads: GUI thread only. Nothing throws: a failure reading the editor
// leaves the buttons as they were.

#include "qml_controller.h"

class QQmlApplicationEngine;
class QQuickItem;

namespace cmn {
class VellEvent;
}

namespace vell::qt {

class EditModel;

class TimelineEditController : public QmlController {
  Q_OBJECT

 public:
  TimelineEditController(EditModel* editModel, QObject* editBar, QQmlEngine* engine, bool admin);
  ~TimelineEditController() override;

  void UpdateUndoRedoState();
  void RefreshButtons() { UpdateUndoRedoState(); }
  void UpdateEditButtons();
  void SetSaveEnabled(bool enabled);
  void MarkChangeLogModified();
  void MarkSaved();
  void MarkShared();

 signals:
  void EditButtonSignal(cmn::VellEvent* vellEvent);
  void UndoRedoStateUpdated(bool canUndo, bool canRedo, bool canSave, bool canShare);
  void DeleteRequested();
  void UndoRequested();
  void RedoRequested();

 public slots:
  void OnAdminPermissionSet(bool admin);

 private slots:
  void OnEditButton_();
  void OnSaveButton_();
  void OnSaveAndUploadButton_();

 private:
  QObject* Button_(const char* property);
  static void SetEnabled_(QObject* item, bool enabled);

  EditModel* editModel_ = nullptr;
  bool admin_ = false;
  QObject* editButton_ = nullptr;
  QObject* deleteButton_ = nullptr;
  QObject* undoButton_ = nullptr;
  QObject* redoButton_ = nullptr;
  QObject* saveControl_ = nullptr;
  QObject* shareControl_ = nullptr;
};

}  // namespace vell::qt
