#pragma once

// FileEntries (QML singleton of com.brindlewick.vell_ui): what a path names,
// found with one look at that entry, never a listing of its folder. The save
// dialog asks it before it saves, so that a crowded folder costs nothing.
//
// Threads: GUI thread (the engine's). Nothing is cached: every call looks again.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class FileEntries : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // "none" (nothing there), "file" (a regular file, or a link to one), "folder"
  // (or a link to one), "pipe", "socket", "device", "link" (a link that leads
  // nowhere) or "other".
  Q_INVOKABLE QString kindOf(const QString& path) const;
};
