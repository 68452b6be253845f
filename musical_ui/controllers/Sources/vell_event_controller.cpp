#include "vell_event_controller.h"

#include <QUrl>

#include <map>
#include <string>
#include <tuple>

#include "timeline_entries.h"

namespace vell::qt {

VellEventController::VellEventController(const cmn::VellEvent* event, bool editable,
                                         QQmlEngine* engine, const std::string& url,
                                         QObject* parentItem,
                                         const std::function<void(QObject*)>& beforeComplete)
    : QmlController(engine, SharedComponent(engine, QUrl(QString::fromStdString(url))), parentItem,
                    true,
                    [editable, &beforeComplete](QObject* item) {
                      if (editable) ItemProperty(item, "editable").write(item, true);
                      if (beforeComplete) beforeComplete(item);
                    }) {
  event_ = event;
  if (event) eventValue_ = *event;
  editable_ = editable;
  if (QObject* item = GetQmlObject()) {
    static const QMetaMethod clicked = OwnSlot("Clicked_()");
    connect(item, ItemSignal(item, "clicked()"), this, clicked);
    viewScaleProperty_ = ItemProperty(item, "viewScale");
    // Told when a drag starts, so that a rebuild need not read every item.
    const QMetaProperty wasDragged = ItemProperty(item, "wasDragged");
    static const QMetaMethod dragStarted = OwnSlot("DragStarted_()");
    if (wasDragged.hasNotifySignal()) connect(item, wasDragged.notifySignal(), this, dragStarted);
  }
}

namespace {

// The index of a member of an item's document, remembered by the document's meta
// object and the member's literal signature. An entry is used only while the meta
// object at that address is still of the document it was found in.
int IndexInDocument(const QObject* item, const char* signature, bool property) {
  struct Found {
    std::string document;
    int index;
  };
  static std::map<std::tuple<const QMetaObject*, const char*, bool>, Found> found;
  const QMetaObject* meta = item->metaObject();
  Found& entry = found[{meta, signature, property}];
  if (entry.document != meta->className()) {
    entry.document = meta->className();
    entry.index = property ? meta->indexOfProperty(signature) : meta->indexOfSignal(signature);
  }
  return entry.index;
}

}  // namespace

QMetaMethod VellEventController::ItemSignal(const QObject* item, const char* signature) {
  return item->metaObject()->method(IndexInDocument(item, signature, false));
}

QMetaProperty VellEventController::ItemProperty(const QObject* item, const char* name) {
  return item->metaObject()->property(IndexInDocument(item, name, true));
}

QMetaMethod VellEventController::OwnSlot(const char* signature) {
  return staticMetaObject.method(staticMetaObject.indexOfSlot(signature));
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
  // A press held on it goes on: a rebuild keeps an item only for an equal event.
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
