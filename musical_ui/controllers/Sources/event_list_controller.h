#pragma once

// vell::qt::EventListController: the event list of the edit panel. It wraps
// the panel's EventListView (not owned), lists the current song's edits other
// than markers, and reports the row that becomes current: first to the
// notification dispatcher (EVT_CHANGE_LOG_PANEL_SELECTED, with the row), then
// as CurrentItemChangedSignal; a double-click asks for the edit tool
// (EditSelectedItem). UpdateList and SelectEvent run with the controller's
// signals blocked.
//
// UpdateList replaces the edit model's edit rows (the events of the previous
// rows are destroyed) and builds row i from edit i; its caller clears the
// selection first. The bar texts are read from the player there, once per
// rebuild; a bar the player cannot name leaves its cell empty and writes one
// line to standard error.
//
// Ownership: the edit controller owns it; it owns its model.
// Threads: GUI thread only. UpdateList runs under the edit controller's lock.
// Failures: a failure to read the song's edits passes to the caller.

#include <QObject>

#include <memory>
#include <vector>

#include "event_info_item.h"
#include "event_list_model.h"
#include "qml_controller.h"

namespace cmn {
class VellEvent;
}

namespace vell::qt {

class EditModel;

class EventListController : public QmlController {
  Q_OBJECT

 public:
  EventListController(QObject* viewItem, EditModel* editModel);
  ~EventListController() override;

  void UpdateList();
  // No rows, and none in the edit model (the selection must not be one of them).
  void Clear();
  void SelectEvent(const cmn::VellEvent* event);
  void SetCurrentIndex(int row);
  EventListModel* Model() const { return model_.get(); }

  // The rows of a list of edits, with the bar texts the edit model gives.
  static std::vector<EventListRow> MakeRows(
      const std::vector<std::unique_ptr<cmn::VellEvent>>& events, EditModel& editModel);

 signals:
  void CurrentItemChangedSignal(EventInfoItem item);
  void EditSelectedItem();

 public slots:
  void CurrentItemChanged(int index);

 private slots:
  void EditSelectedItem_();

 private:
  std::unique_ptr<EventListModel> model_;
  EditModel* editModel_ = nullptr;
};

}  // namespace vell::qt
