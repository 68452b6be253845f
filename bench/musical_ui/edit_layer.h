#pragma once
// What the edit and list benchmarks open first: the real player on a show folder
// with the edit layer over it, and the edit panel made from its resource.

#include <QObject>
#include <QString>

#include <memory>

#include "edit_model.h"
#include "show_manager.h"
#include "vell_player/interface.h"

class QQmlEngine;

namespace bench_long_song {

struct EditLayer {
  std::shared_ptr<Interface> player;
  std::shared_ptr<vell::ShowManager> show;
  std::shared_ptr<vell::qt::EditModel> model;
  std::unique_ptr<QObject> theme;

  // Gives the engine the theme the panel would take from its window.
  EditLayer(QQmlEngine& engine, const QString& folder, const QString& data);
  // Whatever uses the layer (controllers, the panel) must be gone before this runs.
  ~EditLayer();
  EditLayer(const EditLayer&) = delete;
  EditLayer& operator=(const EditLayer&) = delete;

  // The edit panel, owned by the caller; the bench ends with status 2 if it cannot be made.
  static std::unique_ptr<QObject> CreateEditPanel(QQmlEngine& engine);
};

}  // namespace bench_long_song
