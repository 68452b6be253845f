#pragma once

#include <QDir>

#include "damaged_show_shots.h"

// The main window on the demo show with markers whose texts read as markup (a picture
// at a local address, a local picture, bold, an entity) on the first song's timeline:
// "markers_as_typed.png". False also when a window fetched what a text named.
bool SaveMarkersAsTyped(const QDir& folder, const SaveFunction& save);
