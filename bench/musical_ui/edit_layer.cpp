/*
 * Stacks a player, a show manager over it and an edit model over that, puts the theme into the
 * engine's root context, and takes the stack down from the top. The edit panel is loaded
 * separately, after the theme is in place.
 */
#include "edit_layer.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

#include "cmn/vell_event.h"
#include "vell_player/ad2_audio_interface.h"

namespace bench_long_song {

EditLayer::EditLayer(QQmlEngine& engine, const QString& folder, const QString& data) {
  player = std::shared_ptr<Interface>(vell::CreatePlayer(folder.toStdString(), data.toStdString(), nullptr));
  show = std::make_shared<vell::ShowManager>(player);
  model = std::make_shared<vell::qt::EditModel>(show, true);
  QQmlComponent themeComponent(&engine, QUrl("qrc:/qt/qml/com/brindlewick/vell_ui/qml/VellTheme.qml"));
  theme.reset(themeComponent.create());
  engine.rootContext()->setContextProperty("theme", theme.get());
}

EditLayer::~EditLayer() {
  // The model and the manager let go first, since both were built over the player, which must
  // still exist for Shutdown().
  model.reset();
  show.reset();
  player->Shutdown();
}

std::unique_ptr<QObject> EditLayer::CreateEditPanel(QQmlEngine& engine) {
  QQmlComponent component(&engine, QUrl("qrc:/qt/qml/com/brindlewick/musical_ui/qml/EditPanel.qml"));
  std::unique_ptr<QObject> panel(component.create());
  if (!panel) {
    std::fprintf(stderr, "edit panel: %s\n", qPrintable(component.errorString()));
    std::exit(2);
  }
  return panel;
}

}  // namespace bench_long_song
