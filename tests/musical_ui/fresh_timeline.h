#pragma once
// The timeline's rows against a fresh build of the same song: a second timeline
// window of the same width, at the same scale and scroll position, whose items
// are all made by one build there. Every row must draw the same items
// in the same child order, in the same state.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <vector>

#include "edit_model.h"
#include "permissions.h"
#include "show_manager.h"
#include "timeline_controller.h"
#include "vell_player/interface.h"

namespace shell_test {

// The items of a row that are drawn, in child order.
inline std::vector<QQuickItem*> DrawnItems(QQuickItem* row) {
  std::vector<QQuickItem*> items;
  for (QQuickItem* child : row->childItems())
    if (child->isVisible()) items.push_back(child);
  return items;
}

inline void ExpectRowsAsAFreshBuildShows(QQmlEngine* engine, QQuickItem* timeline,
                                         const std::shared_ptr<Interface>& player,
                                         const std::shared_ptr<vell::ShowManager>& show,
                                         const std::shared_ptr<vell::qt::EditModel>& model,
                                         bool editable = true, bool oscEnabled = true) {
  QQmlComponent component(engine);
  component.setData(
      "import QtQuick\nimport com.brindlewick.musical_ui\n"
      "Window { width: 1200; height: 260; visible: true\n"
      "  TimeLineEditPanel { objectName: 'panel' } }\n",
      QUrl("qrc:/fresh_timeline_window.qml"));
  std::unique_ptr<QQuickWindow> second(qobject_cast<QQuickWindow*>(component.create()));
  ASSERT_NE(second, nullptr) << component.errorString().toStdString();
  auto* panel = qobject_cast<QQuickItem*>(second->findChild<QObject*>("panel"));
  panel->setWidth(timeline->width());
  second->resize(static_cast<int>(timeline->width()), second->height());
  auto* freshTimeline = panel->property("timelineControl").value<QQuickItem*>();
  Permissions permissions;
  permissions.editPermission = editable;
  vell::qt::TimelineController fresh(freshTimeline, engine, player, show, model, true, permissions,
                                     oscEnabled);
  fresh.LoadSong(model->currentSongNumber);
  fresh.SetViewScale(timeline->property("viewScale").toDouble());
  auto* ourFlick = timeline->findChild<QQuickItem*>("timelineFlick");
  freshTimeline->findChild<QQuickItem*>("timelineFlick")
      ->setProperty("contentX", ourFlick->property("contentX"));
  // Every item made anew at this scale and view, as by a build that saw nothing before
  // (the view held, so that the build does not put it back to a whole unit).
  fresh.SuspendViewSync(60000);
  fresh.ResetItems_();
  fresh.Items().DeleteAllNow();
  fresh.Refresh();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  for (const char* row : {"keyMarkersBar", "tempoMarkersBar", "meterMarkersBar", "markersBar",
                          "editsBar", "effectBar"}) {
    SCOPED_TRACE(row);
    const std::vector<QQuickItem*> ours = DrawnItems(timeline->property(row).value<QQuickItem*>());
    const std::vector<QQuickItem*> theirs =
        DrawnItems(freshTimeline->property(row).value<QQuickItem*>());
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      for (const char* property : {"x", "width", "z", "selected", "editable", "color", "baseColor",
                                   "labelText", "visibleLabel", "basePosition"}) {
        EXPECT_EQ(ours[i]->property(property), theirs[i]->property(property))
            << "item " << i << " " << property;
      }
      // A region draws the same handles.
      for (const char* handle : {"regionLeftHandle", "regionRightHandle"}) {
        auto* ourHandle = ours[i]->findChild<QQuickItem*>(handle, Qt::FindDirectChildrenOnly);
        auto* theirHandle = theirs[i]->findChild<QQuickItem*>(handle, Qt::FindDirectChildrenOnly);
        ASSERT_EQ(ourHandle == nullptr, theirHandle == nullptr) << "item " << i << " " << handle;
        if (ourHandle) {
          EXPECT_EQ(ourHandle->isVisible(), theirHandle->isVisible()) << "item " << i << " " << handle;
        }
      }
    }
  }
}

}  // namespace shell_test
