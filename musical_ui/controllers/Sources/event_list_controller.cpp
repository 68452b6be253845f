/*
 * Keeps a QML list view in step with the edit model. Edits flow from the edit model through
 * MakeRows into the list model, whose rows hold finished texts and no pointers to events.
 * Selection flows both ways: SelectEvent and SetCurrentIndex write the view's currentIndex, and
 * the view's signal comes back through CurrentItemChanged. The view may be absent; the rows are
 * then still built and view access is skipped.
 */
#include "event_list_controller.h"

#include <QSignalBlocker>
#include <QVariant>

#include <exception>
#include <iostream>

#include "cmn/vell_event.h"
#include "edit_model.h"
#include "event_display_texts.h"
#include "notify/callback_dispatcher.h"

namespace vell::qt {

namespace {
QString BarText(EditModel& editModel, unsigned int tick) {
  try {
    return QString::fromStdString(editModel.GetBarString(tick));
  } catch (const std::exception& e) {
    std::cerr << "The event list could not name the bar of tick " << tick << ": " << e.what()
              << std::endl;
    return {};
  }
}
}  // namespace

EventListController::EventListController(QObject* viewItem, EditModel* editModel)
    : QmlController(viewItem, nullptr),
      model_(std::make_unique<EventListModel>()),
      editModel_(editModel) {
  // Runs before the view is tested, so the model is filled even without one. The signals are
  // connected last, so nothing the view emits during this setup reaches the slots.
  UpdateList();
  if (!GetQmlObject()) return;
  SetQmlProperty("model", QVariant::fromValue(static_cast<QObject*>(model_.get())));
  ConnectQmlSignal(SIGNAL(currentItemChanged(int)), this, SLOT(CurrentItemChanged(int)));
  ConnectQmlSignal(SIGNAL(editSelectedItem()), this, SLOT(EditSelectedItem_()));
}

EventListController::~EventListController() {
  // The view must let go of the model here, because model_ is destroyed right after this body.
  if (GetQmlObject()) SetQmlProperty("model", QVariant());
}

std::vector<EventListRow> EventListController::MakeRows(
    const std::vector<std::unique_ptr<cmn::VellEvent>>& events, EditModel& editModel) {
  std::vector<EventListRow> rows;
  rows.reserve(events.size());
  for (const auto& event : events) {
    EventListRow row;
    row.item = MakeEventInfoItem(*event);
    // A failed bar lookup costs only its own cell: BarText catches the exception and the row is
    // still added, which keeps row i matched to edit i.
    row.in = BarText(editModel, event->start());
    row.out = event->IsPairedEvent() ? BarText(editModel, event->end()) : QStringLiteral("-");
    row.type = EventTypeName(event->code());
    rows.push_back(std::move(row));
  }
  return rows;
}

void EventListController::UpdateList() {
  const QSignalBlocker blocker(this);
  std::vector<EventListRow> rows;
  // Reading comes first: if it throws, the view's index and the model's rows are still as they
  // were.
  if (editModel_) rows = MakeRows(editModel_->RefreshChangeLogPanelEvents(), *editModel_);
  if (GetQmlObject()) SetQmlProperty("currentIndex", -1);
  model_->SetItems(std::move(rows));
}

void EventListController::Clear() {
  const QSignalBlocker blocker(this);
  if (GetQmlObject()) SetQmlProperty("currentIndex", -1);
  model_->SetItems({});
  if (editModel_) editModel_->editRows.clear();
}

void EventListController::SelectEvent(const cmn::VellEvent* event) {
  const QSignalBlocker blocker(this);
  // A null event, or one with no equal row, gives -1 and so clears the selection; among equal rows
  // the first is taken. The blocker stops this object's own signals only, so if the view answers
  // the new index, CurrentItemChanged still notifies the dispatcher.
  const int row = event ? model_->IndexOf(MakeEventInfoItem(*event)) : -1;
  if (GetQmlObject()) SetQmlProperty("currentIndex", row);
}

void EventListController::SetCurrentIndex(int row) {
  if (GetQmlObject()) SetQmlProperty("currentIndex", row);
}

void EventListController::CurrentItemChanged(int index) {
  if (index == -1) return;
  int row = index;
  // The handlers get the address of a local, valid only during this call.
  notify::callbackDispatcher.Notify(notify::names::EVT_CHANGE_LOG_PANEL_SELECTED, &row);
  emit CurrentItemChangedSignal(model_->ItemAt(index));
}

void EventListController::EditSelectedItem_() { emit EditSelectedItem(); }

}  // namespace vell::qt
