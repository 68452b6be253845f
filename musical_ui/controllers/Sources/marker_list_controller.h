#pragma once

// vell::qt::MarkerListController: the marker list of the edit panel. It wraps
// the panel's MarkerListView (not owned), lists the current song's markers
// with their bars, shades the marker playback passed last (SetPassedIndex),
// and reports the row that becomes current: first to the notification
// dispatcher (EVT_MARKER_PANEL_SELECTED, with the row), then as
// CurrentItemChangedSignal. UpdateList and SelectMarker run with the
// controller's signals blocked, so they reach the dispatcher at most.
//
// Row i of the list is marker i of the edit model's marker list: the player
// gives a song's markers in tick order and the list sorts stably by tick.
//
// Ownership: the edit controller owns it; it owns its model and shares nothing.
// Threads: GUI thread only. UpdateList runs under the edit controller's lock.
// Failures: the player's exceptions from UpdateList pass to the caller.

#include <QObject>

#include <memory>

#include "marker_info_item.h"
#include "marker_list_model.h"
#include "qml_controller.h"

namespace cmn {
class VellEvent;
}

namespace vell::qt {

class EditModel;

class MarkerListController : public QmlController {
  Q_OBJECT
  Q_PROPERTY(int passedIndex READ PassedIndex WRITE SetPassedIndex)

 public:
  MarkerListController(QObject* viewItem, EditModel* editModel);
  ~MarkerListController() override;

  void UpdateList();
  // No rows, and none in the edit model.
  void Clear();
  void SetCurrentIndex(int row);
  void SelectMarker(const cmn::VellEvent& marker);
  int MarkerIndexAtTick(int tick) const;
  void SetPassedIndex(int row);
  int PassedIndex() const { return passedIndex_; }
  MarkerListModel* Model() const { return model_.get(); }

  // The row of a marker event: its text and tick, no bar text.
  static MarkerInfoItem MakeMarkerInfoItem(const cmn::VellEvent& marker);

 signals:
  void CurrentItemChangedSignal(MarkerInfoItem item);

 public slots:
  void CurrentItemChanged_(int index);

 private:
  std::unique_ptr<MarkerListModel> model_;
  EditModel* editModel_ = nullptr;
  int passedIndex_ = -1;
};

}  // namespace vell::qt
