#include "info_item_meta_types.h"

namespace vell::qt {

void RegisterInfoItemMetaTypes() {
  // The signatures of the lists, the edit controller and the main controller
  // spell the short names; both names must resolve to the same type.
  qRegisterMetaType<EventInfoItem>();
  qRegisterMetaType<EventInfoItem>("EventInfoItem");
  qRegisterMetaType<MarkerInfoItem>();
  qRegisterMetaType<MarkerInfoItem>("MarkerInfoItem");
}

}  // namespace vell::qt
