/*
 * Sorts a path by its file type bits from stat, falling back to lstat only on failure, to tell a
 * dangling link from nothing.
 */
#include "file_entries.h"

#include <QFile>

#include <sys/stat.h>

QString FileEntries::kindOf(const QString& path) const {
  // Held in a named variable because both calls below read its buffer through constData.
  const QByteArray native = QFile::encodeName(path);
  struct stat entry {};
  // Links are followed: what matters is what a save would write into.
  if (::stat(native.constData(), &entry) != 0)
    return ::lstat(native.constData(), &entry) == 0 ? QStringLiteral("link") : QStringLiteral("none");
  // The types exclude one another, so the order of these tests is free.
  if (S_ISREG(entry.st_mode)) return QStringLiteral("file");
  if (S_ISDIR(entry.st_mode)) return QStringLiteral("folder");
  if (S_ISFIFO(entry.st_mode)) return QStringLiteral("pipe");
  if (S_ISSOCK(entry.st_mode)) return QStringLiteral("socket");
  if (S_ISCHR(entry.st_mode) || S_ISBLK(entry.st_mode)) return QStringLiteral("device");
  return QStringLiteral("other");
}
