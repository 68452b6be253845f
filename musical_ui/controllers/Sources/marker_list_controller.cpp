/*
 * Keeps the edit model's markers, the sorted rows in the list model and the view's currentIndex in
 * step. UpdateList and Clear rewrite the rows, SelectMarker turns an event into a row, and
 * CurrentItemChanged_ carries the view's choice outward. The view may be absent: writes to it are
 * guarded, while the rows are kept up regardless.
 */
#include "marker_list_controller.h"

#include <QSignalBlocker>
#include <QVariant>

#include "cl/events.h"
#include "cmn/vell_event.h"
#include "edit_model.h"
#include "notify/callback_dispatcher.h"

namespace vell::qt {

MarkerListController::MarkerListController(QObject* viewItem, EditModel* editModel)
    : QmlController(viewItem, nullptr),
      model_(std::make_unique<MarkerListModel>()),
      editModel_(editModel) {
  // Fills the model before the view gets it, and before the view's signal is connected.
  UpdateList();
  if (!GetQmlObject()) return;
  SetQmlProperty("model", QVariant::fromValue(static_cast<QObject*>(model_.get())));
  ConnectQmlSignal(SIGNAL(currentItemChanged(int)), this, SLOT(CurrentItemChanged_(int)));
}

MarkerListController::~MarkerListController() {
  // The view is not owned and may outlive this object, so it lets go of the model before model_
  // deletes it.
  if (GetQmlObject()) SetQmlProperty("model", QVariant());
}

MarkerInfoItem MarkerListController::MakeMarkerInfoItem(const cmn::VellEvent& marker) {
  const CL::Marker view(marker);
  MarkerInfoItem item;
  item.name = view.value();
  item.position = view.abs_time();
  return item;
}

void MarkerListController::UpdateList() {
  const QSignalBlocker blocker(this);
  std::vector<MarkerInfoItem> rows;
  if (editModel_) {
    for (const auto& [marker, barText] : editModel_->RefreshMarkers()) {
      if (!marker) continue;
      rows.push_back({marker->value(), barText, marker->abs_time()});
    }
  }
  // The index goes first, so that it does not point into rows being replaced; CurrentItemChanged_
  // ignores the resulting -1.
  if (GetQmlObject()) SetQmlProperty("currentIndex", -1);
  model_->SetItems(std::move(rows));
}

void MarkerListController::Clear() {
  const QSignalBlocker blocker(this);
  if (editModel_) editModel_->markerRows.clear();
  if (GetQmlObject()) SetQmlProperty("currentIndex", -1);
  model_->SetItems({});
}

void MarkerListController::SetCurrentIndex(int row) {
  if (GetQmlObject()) SetQmlProperty("currentIndex", row);
}

void MarkerListController::SelectMarker(const cmn::VellEvent& marker) {
  const QSignalBlocker blocker(this);
  const int row = model_->IndexOf(MakeMarkerInfoItem(marker));
  if (GetQmlObject()) SetQmlProperty("currentIndex", row);
}

int MarkerListController::MarkerIndexAtTick(int tick) const {
  return model_->IndexAtTick(static_cast<unsigned int>(tick));
}

void MarkerListController::SetPassedIndex(int row) {
  if (row == passedIndex_) return;
  passedIndex_ = row;
  if (GetQmlObject()) SetQmlProperty("passedIndex", row);
}

void MarkerListController::CurrentItemChanged_(int index) {
  if (index == -1) return;
  int row = index;
  // The pointer is to a local, valid until this slot returns.
  notify::callbackDispatcher.Notify(notify::names::EVT_MARKER_PANEL_SELECTED, &row);
  emit CurrentItemChangedSignal(model_->ItemAt(index));
}

}  // namespace vell::qt
