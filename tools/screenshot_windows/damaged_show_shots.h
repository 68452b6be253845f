// The demo show installed for the screenshots, the Tools menu opened over the main
// window, the dialogs of a damaged demo show and the messages of a troubled start.
#pragma once

#include <QDir>
#include <QObject>
#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>

#include <functional>

using SaveFunction = std::function<bool(QObject*, const QDir&, const QString&)>;

// Makes the demo show in a temporary home with no web-service address and makes it the
// current show there; the show folder, or "" when it could not be made.
QString InstallDemoShow(const QTemporaryDir& home);

// The Tools menu open over the main window, opened as the operator does: the menu
// icon, then its "Tools" entry.
bool SaveToolsMenu(QQuickWindow* window, const QDir& folder, const SaveFunction& save);

// The start with the OSC port held by another program and a newest edit log of a newer
// format: the whole screen while each of the start's messages is open, in turn
// ("start_message_<n>.png").
bool SaveStartMessages(const QDir& folder);

// The demo show damaged: its show data gone (the show cannot open), or its first
// song's audio file gone (the show opens and says so).
bool SaveDamagedShowDialogs(const QDir& folder, const SaveFunction& save);

// Hides every shown window, before their owners delete them: windows deleted while
// shown crashed the tool now and then under a window manager (its events for them
// still arrived).
void HideWindows();
