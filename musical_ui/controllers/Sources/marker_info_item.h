#pragma once

// vell::qt::MarkerInfoItem: one row of the marker list, as it travels by value
// in signals (signatures name it "MarkerInfoItem"). Two rows denote the same
// marker when name and position are equal; the bar text (location) is not
// compared. A default row (both texts empty, position 0) stands for no row.
// Plain value; any thread. The row builder belongs to the marker list.

#include <QMetaType>

#include <cstdint>
#include <string>

namespace vell::qt {

struct MarkerInfoItem {
  std::string name;      // the marker's text
  std::string location;  // bar text of its tick; empty in a row made from a marker event
  uint32_t position = 0; // its tick

  // Same marker: name byte for byte and tick.
  bool SameMarker(const MarkerInfoItem& other) const {
    return name == other.name && position == other.position;
  }
  friend bool operator==(const MarkerInfoItem& a, const MarkerInfoItem& b) { return a.SameMarker(b); }
  friend bool operator!=(const MarkerInfoItem& a, const MarkerInfoItem& b) { return !(a == b); }
};

}  // namespace vell::qt

Q_DECLARE_METATYPE(vell::qt::MarkerInfoItem)
