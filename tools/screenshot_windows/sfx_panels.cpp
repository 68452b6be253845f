/*
 * Saves pictures of four sound-effect panels, each filled with fixed sample rows and property
 * values. Each panel lives in its own block, so its controller or window is destroyed before the
 * next one is made. The sample models are shared between the blocks by pointer, and the save
 * callback writes each picture. A failed save does not stop the run; it only turns the final
 * result false.
 */
#include "sfx_panels.h"

#include "damaged_show_shots.h"

#include "qml_controller.h"
#include "sfx_host_models.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

const QString kModule = "qrc:/qt/qml/com/brindlewick/vell_ui/qml/";

}  // namespace

// Results are collected with &=, which always evaluates its right side, so later pictures are
// still attempted after a failure.
bool SaveSfxPanels(QQmlEngine& engine, const QDir& folder,
                   const std::function<bool(QObject*, const QDir&, const QString&)>& save) {
  using vell_ui_test::ActiveAudioModel;
  using vell_ui_test::RoleListModel;
  bool ok = true;

  // These models are locals of the whole function because the windows get bare pointers to them;
  // each must outlive the blocks below.
  RoleListModel sources{{"sfxid", "displayname"}};
  sources.setRows({{{"sfxid", "thunder"}, {"displayname", "Thunder roll (long).wav"}},
                   {{"sfxid", "door"}, {"displayname", "Door slam.wav"}},
                   {{"sfxid", "bell"}, {"displayname", "Church bell, three strikes.wav"}}});
  RoleListModel instances{{"eventId", "summary", "isReady"}};
  // Q3 is the one row that is not ready, so the picture shows both states.
  instances.setRows({{{"eventId", "Q1"}, {"summary", "Storm, Act 1 - Thunder roll, -6 dB"}, {"isReady", true}},
                     {{"eventId", "Q2"}, {"summary", "Front door - Door slam, 2 s fade out"}, {"isReady", true}},
                     {{"eventId", "Q3"}, {"summary", "Wedding - Church bell (loading)"}, {"isReady", false}}});
  RoleListModel paths{{"path_id", "path_name"}};
  paths.setRows({{{"path_id", "1"}, {"path_name", "Stage left"}}});

  {
    vell::qt::QmlController manager(&engine, QUrl(kModule + "SfxManagerTool.qml"), nullptr, true);
    QObject* window = manager.GetQmlObject();
    window->setProperty("availableSoundEffectsModel", QVariant::fromValue<QObject*>(&sources));
    window->setProperty("soundEffectInstancesModel", QVariant::fromValue<QObject*>(&instances));
    QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow*>(window));
    QTest::qWait(300);  // rows laid out
    // One instance playing: the play button's own action.
    QMetaObject::invokeMethod(window, "toggleInstancePlay", Q_ARG(QVariant, QString("Q1")));
    // A mismatch is only reported on stderr; the picture is still taken and the result is
    // unaffected.
    if (window->property("playing").toStringList() != QStringList{"Q1"})
      std::fprintf(stderr, "sfx_manager.png: Q1 is not playing\n");
    ok &= save(window, folder, "sfx_manager.png");
    HideWindows();
  }
  {
    vell::qt::QmlController tool(&engine, QUrl(kModule + "StandaloneSfxTool.qml"), nullptr, true);
    QObject* window = tool.GetQmlObject();
    window->setProperty("effectModel", QVariant::fromValue<QObject*>(&sources));
    window->setProperty("outputPathsModel", QVariant::fromValue<QObject*>(&paths));
    window->setProperty("fadeIn", "1.5");
    window->setProperty("visible", true);
    ok &= save(window, folder, "sfx_instance_create.png");
    // The same window is reused for the edit picture, so values set for the first one, such as
    // fadeIn, stay unless changed here.
    window->setProperty("isEdit", true);
    window->setProperty("eventId", "Q2");
    // Index 1 counts from zero in the sources model, giving "Door slam.wav", the effect that the
    // Q2 row above describes.
    window->setProperty("effectIdIndex", 1);
    window->setProperty("name", "Front door");
    window->setProperty("isNameDirty", true);
    window->setProperty("loop", true);
    window->setProperty("visible", true);
    ok &= save(window, folder, "sfx_instance_edit.png");
    HideWindows();
  }
  {
    vell::qt::QmlController tool(&engine, QUrl(kModule + "organisms/SfxPropertyTool.qml"), nullptr, true);
    QObject* window = tool.GetQmlObject();
    window->setProperty("visible", true);
    ok &= save(window, folder, "sfx_custom_audio_file.png");
    // The first picture was taken with this property at its initial value; switching it off gives
    // the second picture, which also needs the effect model.
    window->setProperty("usesCustomAudioFile", false);
    window->setProperty("effectModel", QVariant::fromValue<QObject*>(&sources));
    window->setProperty("eventId", "R4");
    window->setProperty("commandIndex", 1);
    window->setProperty("visible", true);
    ok &= save(window, folder, "sfx_custom_audio_effect.png");
    HideWindows();
  }
  {
    ActiveAudioModel active;
    // The rows cover a playing and pinned sound, an idle one with an empty name and zero duration,
    // and a playing one that is not pinned.
    active.setRows({{{"id", 1}, {"name", "Thunder roll"}, {"progress", 0.42}, {"duration", 200.0},
                     {"isPlaying", true}, {"isPinned", true}},
                    {{"id", 2}, {"name", ""}, {"progress", 0.0}, {"duration", 0.0},
                     {"isPlaying", false}, {"isPinned", false}},
                    {{"id", 3}, {"name", "Door slam"}, {"progress", 0.9}, {"duration", 4.0},
                     {"isPlaying", true}, {"isPinned", false}}});
    QQmlComponent component(&engine);
    // The list is wrapped in a small window because the save callback is given a window; the alias
    // lets setProperty reach the inner list's model from outside.
    component.setData("import QtQuick\nimport QtQuick.Window\nimport com.brindlewick.vell_ui\n"
                      "Window { width: 360; height: 200; visible: true; color: \"#202020\"\n"
                      "  property alias model: list.model\n"
                      "  ActiveAudioList { id: list; anchors.fill: parent } }\n",
                      QUrl("file:///screenshots/ActiveAudio.qml"));
    // create() gives null when the QML text does not compile, which counts as a failure below. The
    // caller owns the object, and it is destroyed before the component and the model declared
    // above it.
    std::unique_ptr<QObject> window(component.create());
    if (window) {
      window->setProperty("model", QVariant::fromValue<QObject*>(&active));
      ok &= save(window.get(), folder, "sfx_active_audio.png");
      HideWindows();
    } else {
      ok = false;
    }
  }
  return ok;
}
