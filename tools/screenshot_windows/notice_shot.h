#pragma once

#include <QDir>

#include "damaged_show_shots.h"

// The click-edit notice of the demo show with a log that asks a thousand click edits for a
// resolution their bars cannot take, scrolled to the end of its list: "long_notice.png".
bool SaveLongNotice(const QDir& folder, const SaveFunction& save);
