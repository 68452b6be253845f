#pragma once
// Per-user data folders. UserDataBasePath() is the XDG data home
// (QStandardPaths::GenericDataLocation, normally ~/.local/share); the product
// keeps its data folder, named kProductFolderName, under it. Nothing here
// creates a folder. Thread safe.
#include <QString>

namespace vell::paths {

inline constexpr const char* kProductFolderName = "arbor_deck";

QString UserDataBasePath();
// UserDataBasePath() joined with kProductFolderName.
QString ProductDataPath();

}  // namespace vell::paths
