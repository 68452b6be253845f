#include "vell_event_controller.h"

#include <QUrl>

#include "timeline_entries.h"

namespace vell::qt {

VellEventController::VellEventController(const cmn::VellEvent* event, bool editable,
                                         QQmlEngine* engine, const std::string& url,
                                         QObject* parentItem)
    : QmlController(engine, SharedComponent(engine, QUrl(QString::fromStdString(url))), parentItem,
                    true) {
  event_ = event;
  if (event) eventValue_ = *event;
  SetEditable(editable);
  if (QObject* item = GetQmlObject()) {
    connect(item, SIGNAL(clicked()), this, SLOT(Clicked_()));
    const QMetaObject* meta = item->metaObject();
    viewScaleProperty_ = meta->property(meta->indexOfProperty("viewScale"));
    // Told when a drag starts, so that a rebuild need not read every item.
    const QMetaProperty wasDragged = meta->property(meta->indexOfProperty("wasDragged"));
    static const QMetaMethod dragStarted =
        staticMetaObject.method(staticMetaObject.indexOfSlot("DragStarted_()"));
    if (wasDragged.hasNotifySignal()) connect(item, wasDragged.notifySignal(), this, dragStarted);
  }
}

VellEventController::~VellEventController() {
  // The item is deleted later; until then it must not show.
  if (QObject* item = GetQmlObject()) item->setProperty("visible", false);
}

void VellEventController::SetEditable(bool editable) {
  if (editable == editable_) return;
  editable_ = editable;
  if (QObject* item = GetQmlObject()) item->setProperty("editable", editable);
}

void VellEventController::SetSelected(bool selected) {
  selected_ = selected;
  if (QObject* item = GetQmlObject()) item->setProperty("selected", selected);
}

void VellEventController::Retire() { inert_ = true; }

bool VellEventController::WasDragged() const { return dragged_; }

void VellEventController::DragStarted_() { dragged_ = true; }

void VellEventController::Rebind(const cmn::VellEvent* event) {
  event_ = event;
  inert_ = false;
  dragged_ = false;
  // A fresh item is not selected; only write when it has to change.
  if (selected_) SetSelected(false);
}

void VellEventController::Hide() {
  inert_ = true;
  if (QObject* item = GetQmlObject()) item->setProperty("visible", false);
}

void VellEventController::Reuse(const TimelineEntry& entry) {
  event_ = entry.event;
  if (entry.event)
    eventValue_ = *entry.event;
  else
    eventValue_.reset();
  basePosition_ = entry.unit;
  SetEditable(entry.editable);
  Rebind(entry.event);
  if (QObject* item = GetQmlObject()) item->setProperty("visible", true);
}

void VellEventController::ApplyViewScale(double scale) {
  if (scale == appliedScale_) return;
  appliedScale_ = scale;
  if (QObject* item = GetQmlObject()) viewScaleProperty_.write(item, scale);
}

void VellEventController::Clicked_() {
  if (inert_) return;
  SetSelected(!selected_);
  emit SelectedSignal(event_);
}

void VellEventController::DoubleClicked_() {
  if (inert_) return;
  emit DoubleClickedSignal();
}

void VellEventController::Dragged_(int start, int end, bool adjustLeft, bool adjustRight) {
  dragged_ = true;
  if (inert_) return;
  emit DraggedSignal(event_, start, end, adjustLeft, adjustRight);
}

}  // namespace vell::qt
