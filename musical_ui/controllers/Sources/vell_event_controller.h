#pragma once

// vell::qt::VellEventController: one event of the current song's edit log drawn
// as one timeline item. It creates the item (owned, a child item of its row),
// writes the item's properties by name and re-emits the item's clicks, double
// clicks and finished drags with the event they stand for. The key, tempo and
// meter labels carry no event.
//
// Ownership: the timeline controller owns every item controller and destroys it
// with deleteLater, so one may go while it is still inside its own signal; the
// item goes with it (deleted later too). Nothing here touches the controller
// after it has emitted.
//
// Reuse: a rebuild may keep an item whose event did not change. Retire() makes
// the item inert (it hands out no event and ignores the mouse) until Rebind()
// points it at the log's new event; the controller keeps a copy of the event's
// value to tell whether it changed, as the old event may be gone by then. An
// item the timeline no longer shows is hidden and later given to another entry
// of its kind (Reuse), which writes everything a new item of that entry has.
//
// Threads: GUI thread. Nothing throws.

#include <QMetaMethod>
#include <QMetaProperty>

#include <functional>
#include <optional>
#include <string>

#include "cmn/vell_event.h"
#include "qml_controller.h"

class QQmlEngine;

namespace vell::qt {

struct TimelineEntry;

class VellEventController : public QmlController {
  Q_OBJECT

 public:
  // beforeComplete writes the kind's own properties before the item's bindings are
  // first evaluated.
  VellEventController(const cmn::VellEvent* event, bool editable, QQmlEngine* engine,
                      const std::string& url, QObject* parentItem,
                      const std::function<void(QObject*)>& beforeComplete = {});
  ~VellEventController() override;

  // The event, or null for a label without one and while retired.
  const cmn::VellEvent* GetEvent() const { return inert_ ? nullptr : event_; }
  bool IsEditable() const { return editable_; }
  bool IsSelected() const { return selected_; }
  // Where the item was placed, in timeline units.
  int BasePosition() const { return basePosition_; }
  void SetEditable(bool editable);
  void SetSelected(bool selected);

  // The value of the event as it was bound; empty for a label without event.
  const std::optional<cmn::VellEvent>& EventValue() const { return eventValue_; }
  void Retire();
  bool IsRetired() const { return inert_; }
  // Whether the timeline has connected the item's signals (a kept item keeps them).
  bool IsLinked() const { return linked_; }
  void SetLinked() { linked_ = true; }
  // True once a drag of the item has started (the item tells): such an item is never kept.
  bool WasDragged() const;
  // A press on the item, from its row's input, until the release.
  void SetPressed(bool pressed) { pressed_ = pressed; }
  // Pressed, or dragged since it was bound: the item stays with its event, in view
  // or not, until the release or the next rebuild, so that neither the release nor
  // the drag lands on another event.
  bool IsHeld() const { return pressed_ || WasDragged(); }
  // Points a kept item at the log's new event and gives it a fresh item's state.
  virtual void Rebind(const cmn::VellEvent* event);
  // Hides the item; it stays inert until Reuse gives it to an entry.
  void Hide();
  // Gives a hidden item to another entry of its kind, as a new item of it would stand.
  virtual void Reuse(const TimelineEntry& entry);
  // Writes the item's view scale; an item already at that scale is left alone.
  virtual void ApplyViewScale(double scale);
  // Whether the item stands at that scale already.
  bool ScaledFor(double scale) const { return appliedScale_ == scale; }

 signals:
  void SelectedSignal(const cmn::VellEvent* event);
  void DoubleClickedSignal();
  void DraggedSignal(const cmn::VellEvent* event, int start, int end, bool adjustLeft,
                     bool adjustRight);

 protected slots:
  void Clicked_();
  void DoubleClicked_();
  void Dragged_(int start, int end, bool adjustLeft = false, bool adjustRight = false);

 private slots:
  void DragStarted_();

 private:
  const cmn::VellEvent* event_ = nullptr;
  std::optional<cmn::VellEvent> eventValue_;
  bool editable_ = false;
  bool selected_ = false;
  bool inert_ = false;
  bool linked_ = false;
  bool dragged_ = false;
  bool pressed_ = false;
  // Found once: every item is written on every zoom step.
  QMetaProperty viewScaleProperty_;

 protected:
  // A signal or property of the item's document, looked up once per document and
  // signature (a string literal, told apart by its address): a crowded row makes
  // thousands of items of one document.
  static QMetaMethod ItemSignal(const QObject* item, const char* signature);
  static QMetaProperty ItemProperty(const QObject* item, const char* name);
  // One of this class's own slots, by its normalised signature.
  static QMetaMethod OwnSlot(const char* signature);

  // The scale the item was last given; a new item starts at 1.0.
  double appliedScale_ = 1.0;
  int basePosition_ = 0;
};

}  // namespace vell::qt
