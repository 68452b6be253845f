#pragma once

// vell::qt::EditModel: the edit state that the controllers of one loaded show
// share: the selection, the needs-save and needs-upload flags of the edit log,
// the current song number, the rows of the edit and marker lists, the current
// song's bars and beats and the OSC-enabled flag. Its holders read and write the
// members directly; whoever changes a flag or the selection announces it through
// notify::callbackDispatcher (editModelChangeLogNeedsSave,
// editModelChangeLogNeedsUpload, editModelUpdatedSelectedVellEvent).
//
// Ownership: shared by the controllers of one loaded show; it shares the loaded
// show. Marker rows belong to the player, edit rows to the model.
//
// Threads: GUI thread only; no lock. Exceptions of the player and the editor pass
// to the caller unchanged.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tl/bars_beats.h"
#include "tl/timeline_sequence.h"

namespace cmn {
class VellEvent;
}

namespace vell {
class ShowManager;
}

namespace vell::qt {

class EditModel {
 public:
  // The edit log needs a share when its minor version is not 0 or, when majorShared is
  // given, when it says the log's major version is not shared.
  EditModel(std::shared_ptr<vell::ShowManager> show, bool oscEnabled,
            const std::function<bool(int majorVersion)>& majorShared = nullptr);

  EditModel(const EditModel&) = delete;
  EditModel& operator=(const EditModel&) = delete;

  std::string GetBarString(unsigned int tick);
  std::vector<std::pair<cmn::VellEvent*, std::string>> RefreshMarkers();
  // Replaces the edit rows by the player's list of the current song's edits
  // (markers aside) and returns them; the previous rows' events are destroyed.
  const std::vector<std::unique_ptr<cmn::VellEvent>>& RefreshChangeLogPanelEvents();
  unsigned int GetSongAudioEndTick();
  void UpdateBarsBeats();
  // Takes the current song's bars, read for it elsewhere.
  void AdoptBarsBeats(std::shared_ptr<TL::TimelineSequence<TL::BarsBeats>> index);
  // Reads the current song's bars unless they were read for it already: each read
  // copies the whole list.
  void ReadBarsBeatsOnce();
  // The bars no longer belong to any song (emptied, or to be read again).
  void ForgetBarsBeats() { barsBeatsSong_.reset(); }
  void DeleteSelectedEvent();
  void SelectEvent(const cmn::VellEvent* event);
  bool IsListedEdit(const cmn::VellEvent* event) const;

  // Sets a flag and announces it.
  void SetNeedsSave(bool needsSave);
  void SetNeedsUpload(bool needsUpload);

  std::shared_ptr<vell::ShowManager> show;
  const cmn::VellEvent* selection = nullptr;
  bool needsSave = false;
  bool needsUpload = false;
  std::string currentSongNumber;
  std::vector<std::unique_ptr<cmn::VellEvent>> editRows;
  std::vector<cmn::VellEvent*> markerRows;
  // The current song's bars and beats; replaced whole on each rebuild.
  std::shared_ptr<TL::TimelineSequence<TL::BarsBeats>> barsBeats;
  bool oscEnabled = true;

 private:
  void NotifySelectionChanged_();

  std::optional<std::string> barsBeatsSong_;  // whose bars barsBeats holds
};

}  // namespace vell::qt
