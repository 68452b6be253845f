// PNGs of the toolkit's sound-effect panels, filled as a host would fill them.
#pragma once

#include <QDir>
#include <QQmlEngine>

#include <functional>

// save(window, name) writes one PNG and says whether it worked.
bool SaveSfxPanels(QQmlEngine& engine, const QDir& folder,
                   const std::function<bool(QObject*, const QDir&, const QString&)>& save);
