/*
 * Drives the edit bar's buttons from the edit model, and the model's flags from the outcome of a
 * save or share. The constructor looks the buttons up once as properties of the bar item, then
 * ties the bar's signals to this object's slots and signals. Later changes arrive through two
 * refreshes: one for edit and delete, which follow the selection, and one for undo, redo, save and
 * share, which follow the editor and the needs-save and needs-upload flags. Both also require the
 * admin permission.
 */
#include "timeline_edit_controller.h"

#include <iostream>

#include "cl/editor.h"
#include "edit_model.h"
#include "notify/callback_dispatcher.h"
#include "show_manager.h"

namespace vell::qt {

// Without a bar the button pointers stay null, the enabling calls do nothing, and no connection is
// made. Only edit and delete get their state here; the other four wait for the first
// UpdateUndoRedoState.
TimelineEditController::TimelineEditController(EditModel* editModel, QObject* editBar,
                                               QQmlEngine* engine, bool admin)
    : QmlController(editBar, engine), editModel_(editModel), admin_(admin) {
  editButton_ = Button_("editButtonControl");
  deleteButton_ = Button_("deleteButtonControl");
  undoButton_ = Button_("undoButtonControl");
  redoButton_ = Button_("redoButtonControl");
  saveControl_ = Button_("saveControl");
  shareControl_ = Button_("shareControl");
  UpdateEditButtons();
  if (!editBar) return;
  // The string form of connect matches names at run time, so renaming a signal in the bar's QML
  // breaks its button without a compile error.
  connect(editBar, SIGNAL(editButton()), this, SLOT(OnEditButton_()));
  connect(editBar, SIGNAL(deleteButton()), this, SIGNAL(DeleteRequested()));
  connect(editBar, SIGNAL(undoButton()), this, SIGNAL(UndoRequested()));
  connect(editBar, SIGNAL(redoButton()), this, SIGNAL(RedoRequested()));
  connect(editBar, SIGNAL(saveButton()), this, SLOT(OnSaveButton_()));
  connect(editBar, SIGNAL(shareButton()), this, SLOT(OnSaveAndUploadButton_()));
}

TimelineEditController::~TimelineEditController() {
  notify::callbackDispatcher.RemoveCallbacksForTarget(this);
}

QObject* TimelineEditController::Button_(const char* property) {
  if (!GetQmlObject()) return nullptr;
  return GetQmlProperty(property).value<QObject*>();
}

void TimelineEditController::SetEnabled_(QObject* item, bool enabled) {
  if (item) item->setProperty("enabled", enabled);
}

// Without a model, show or editor it returns before touching a button or emitting, so listeners
// keep their last state.
void TimelineEditController::UpdateUndoRedoState() {
  if (!editModel_ || !editModel_->show) return;
  const CL::Editor* editor = editModel_->show->GetEditor();
  if (!editor) return;
  const bool canRedo = editor->CanRedo() && admin_;
  const bool canUndo = editor->CanUndo() && admin_;
  const bool canSave = editModel_->needsSave && admin_;
  const bool canShare = editModel_->needsUpload && admin_;
  SetEnabled_(redoButton_, canRedo);
  SetEnabled_(undoButton_, canUndo);
  SetEnabled_(saveControl_, canSave);
  SetEnabled_(shareControl_, canShare);
  emit UndoRedoStateUpdated(canUndo, canRedo, canSave, canShare);
}

void TimelineEditController::UpdateEditButtons() {
  const bool on = admin_ && editModel_ && editModel_->selection != nullptr;
  SetEnabled_(editButton_, on);
  SetEnabled_(deleteButton_, on);
}

void TimelineEditController::SetSaveEnabled(bool enabled) { SetEnabled_(saveControl_, enabled); }

void TimelineEditController::MarkChangeLogModified() {
  if (!editModel_) return;
  editModel_->SetNeedsSave(true);
  editModel_->SetNeedsUpload(true);
  UpdateUndoRedoState();
}

// Needs-upload is left alone: after an edit and a save, an admin still has share enabled while
// save is off.
void TimelineEditController::MarkSaved() {
  if (!editModel_) return;
  editModel_->SetNeedsSave(false);
  UpdateUndoRedoState();
}

void TimelineEditController::MarkShared() {
  if (!editModel_) return;
  editModel_->SetNeedsSave(false);
  editModel_->SetNeedsUpload(false);
  UpdateUndoRedoState();
}

// Both refreshes are needed, since neither covers the other's buttons.
void TimelineEditController::OnAdminPermissionSet(bool admin) {
  admin_ = admin;
  RefreshButtons();
  UpdateEditButtons();
}

void TimelineEditController::OnEditButton_() {
  // The receiver gets null when there is no model or no selection. The cast is needed because the
  // model holds the selection as const and the signal does not.
  emit EditButtonSignal(editModel_ ? const_cast<cmn::VellEvent*>(editModel_->selection) : nullptr);
}

// The main controller saves or shares on its own connection to the same press;
// save comes back on with the next refresh, mark or SetSaveEnabled.
void TimelineEditController::OnSaveButton_() { SetSaveEnabled(false); }

void TimelineEditController::OnSaveAndUploadButton_() { SetSaveEnabled(false); }

}  // namespace vell::qt
