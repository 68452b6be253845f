#pragma once
// Everything of the core library in one include.
#include "cl/change_log.h"
#include "cl/editor.h"
#include "cl/events.h"
#include "cl/records.h"
#include "cl/song_log.h"
#include "cmn/sequence.h"
#include "cmn/vell_event.h"
#include "cmn/version.h"
#include "codes/edit_names.h"
#include "kit/kit.h"
#include "notify/callback_dispatcher.h"
#include "notify/event_observer.h"
#include "notify/gui_dispatcher.h"
#include "std_midi/status_names.h"
#include "tl/bars_beats.h"
#include "tl/keys.h"
#include "tl/timeline.h"
#include "tl/timeline_sequence.h"
#include "vell/core/data_vector.h"
#include "vell/current_show.h"
#include "vell/directories.h"
#include "vell/file_helpers.h"
#include "vell/paths.h"
#include "vell/show_data.h"

namespace vell::core {
// Registers the library's value types with Qt's meta-type system (call once
// before queued connections carry them; safe to call again).
void RegisterMetaTypes();
}  // namespace vell::core
