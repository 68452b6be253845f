/*
 * Builds the path of the product's folder below the per-user generic data location, without
 * creating anything on disk.
 */
#include <QDir>
#include <QStandardPaths>

#include "vell/paths.h"

namespace vell::paths {

QString UserDataBasePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString ProductDataPath() {
    return QDir(UserDataBasePath()).filePath(QString::fromUtf8(kProductFolderName));
}

}  // namespace vell::paths
