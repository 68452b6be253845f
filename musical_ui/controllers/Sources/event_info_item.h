#pragma once

// vell::qt::EventInfoItem: one row of the edit list, as it travels by value in
// the signals of the lists, the edit controller and the main controller
// (signatures name it "EventInfoItem"). It does not identify one edit: two
// edits of one kind with equal ticks, text and pairing give equal rows.
//
// A default row (ticks 0, code 0, empty text, not paired) stands for no row.
// Plain value; any thread. The row builder from an edit belongs to the edit
// list; RegisterInfoItemMetaTypes() (info_item_meta_types.h) names it for
// queued and signature-string connections.

#include <QMetaType>
#include <QString>

#include <cstdint>

namespace vell::qt {

struct EventInfoItem {
  uint32_t start = 0;
  uint32_t end = 0;
  uint8_t code = 0;
  QString valueText;
  bool paired = false;

  friend bool operator==(const EventInfoItem& a, const EventInfoItem& b) {
    return a.start == b.start && a.end == b.end && a.code == b.code && a.valueText == b.valueText &&
           a.paired == b.paired;
  }
  friend bool operator!=(const EventInfoItem& a, const EventInfoItem& b) { return !(a == b); }
};

}  // namespace vell::qt

Q_DECLARE_METATYPE(vell::qt::EventInfoItem)
