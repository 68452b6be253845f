#pragma once

#include "event_info_item.h"
#include "marker_info_item.h"

namespace vell::qt {

// Registers EventInfoItem and MarkerInfoItem under their short names, as the
// signature strings spell them, and under their full names. Idempotent; the
// main controller calls it before it connects anything.
void RegisterInfoItemMetaTypes();

}  // namespace vell::qt
