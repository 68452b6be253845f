/*
 * Keeps the shared edit state of one show and announces changes to it. The constructor reads the
 * song number first, because the bars and beats are fetched for that song. SelectEvent accepts
 * only events found in the edit or marker rows, so those rows must be refreshed before a selection
 * can succeed. DeleteSelectedEvent works on that selection and hands a copy to the show's editor.
 */
#include "edit_model.h"

#include "cl/editor.h"
#include "cl/events.h"
#include "cmn/vell_event.h"
#include "notify/callback_dispatcher.h"
#include "show_manager.h"
#include "vell_player/interface.h"

namespace vell::qt {

namespace {
bool IsOscEvent(const cmn::VellEvent* event) {
  return dynamic_cast<const CL::Osc*>(event) != nullptr;
}
}  // namespace

EditModel::EditModel(std::shared_ptr<vell::ShowManager> loadedShow, bool oscEnabledSwitch,
                     const std::function<bool(int majorVersion)>& majorShared)
    : show(std::move(loadedShow)) {
  currentSongNumber = show->GetCurrentSongNumber();
  show->SelectSongLogForEditing(currentSongNumber);
  UpdateBarsBeats();
  oscEnabled = oscEnabledSwitch;
  // Version 3.2 needs an upload without majorShared being asked; 3.0 needs one only if majorShared
  // is given and returns false for 3.
  const auto version = show->PauseAndGetEditor()->GetVersion();
  // A share saves its major version before the upload: a version N.0 whose upload never
  // succeeded is not shared either.
  SetNeedsUpload(version.minor != 0 || (majorShared && !majorShared(version.major)));
}

std::string EditModel::GetBarString(unsigned int tick) { return show->GetBarString(tick); }

std::vector<std::pair<cmn::VellEvent*, std::string>> EditModel::RefreshMarkers() {
  auto rows = show->GetMarkers();
  markerRows.clear();
  for (const auto& row : rows) markerRows.push_back(row.first);
  return rows;
}

const std::vector<std::unique_ptr<cmn::VellEvent>>& EditModel::RefreshChangeLogPanelEvents() {
  editRows = show->GetChangeLogPanelEvents();
  return editRows;
}

unsigned int EditModel::GetSongAudioEndTick() {
  return show->GetPlayer()->GetSongAudioEndTick(currentSongNumber);
}

void EditModel::UpdateBarsBeats() {
  auto sequence = show->GetPlayer()->GetBarsBeats(currentSongNumber);
  barsBeats = std::make_shared<TL::TimelineSequence<TL::BarsBeats>>(std::move(sequence));
  barsBeatsSong_ = currentSongNumber;
}

void EditModel::AdoptBarsBeats(std::shared_ptr<TL::TimelineSequence<TL::BarsBeats>> index) {
  barsBeats = std::move(index);
  barsBeatsSong_ = currentSongNumber;
}

void EditModel::ReadBarsBeatsOnce() {
  // An empty barsBeatsSong_ compares unequal to every song number, so ForgetBarsBeats forces a
  // read here, as does a change of song.
  if (barsBeatsSong_ != currentSongNumber) UpdateBarsBeats();
}

bool EditModel::IsListedEdit(const cmn::VellEvent* event) const {
  if (!event) return false;
  if (IsOscEvent(event) && !oscEnabled) return false;
  // Edit rows are compared by value, so an equal copy of a row counts as listed; SelectEvent
  // compares marker rows by pointer.
  for (const auto& row : editRows)
    if (*row == *event) return true;
  return false;
}

void EditModel::SelectEvent(const cmn::VellEvent* event) {
  if (event == selection) return;
  bool isMarkerRow = false;
  for (const cmn::VellEvent* marker : markerRows)
    if (marker == event) isMarkerRow = true;
  if (event && (IsListedEdit(event) || isMarkerRow)) {
    selection = event;
  } else {
    // An unlisted or null event clears the selection, and listeners are told only if there was one
    // to clear.
    if (!selection) return;
    selection = nullptr;
  }
  NotifySelectionChanged_();
}

void EditModel::DeleteSelectedEvent() {
  if (!selection) return;
  if (IsOscEvent(selection) && !oscEnabled) return;
  std::shared_ptr<cmn::VellEvent> copy = CL::CopyVellEvent(*selection);
  show->PauseAndGetEditor()->DeleteEvent(*copy);
  // Tested again after the deletion, so a selection already cleared during that call is not
  // announced a second time.
  if (selection) {
    selection = nullptr;
    NotifySelectionChanged_();
  }
}

void EditModel::SetNeedsSave(bool value) {
  needsSave = value;
  notify::callbackDispatcher.Notify(notify::names::editModelChangeLogNeedsSave, &value);
}

void EditModel::SetNeedsUpload(bool value) {
  needsUpload = value;
  notify::callbackDispatcher.Notify(notify::names::editModelChangeLogNeedsUpload, &value);
}

void EditModel::NotifySelectionChanged_() {
  notify::callbackDispatcher.Notify(notify::names::editModelUpdatedSelectedVellEvent, nullptr);
}

}  // namespace vell::qt
