/*
 * Reads what the controllers need from one player when it is set: the song table and show folder
 * are copied, the editor pointer is kept, and the player's findings about the edit log become
 * notices. The other calls mostly forward to the held player without checking for it, so they must
 * not be made once ShutdownPlayer has released it. Switching the change log renews the editor and
 * repeats the notices but keeps the copied songs.
 */
#include "show_manager.h"

#include <iostream>
#include <stdexcept>

#include "cl/editor.h"
#include "cmn/vell_event.h"
#include "vell_player/interface.h"

namespace vell {

namespace {
// The notices' headings: what each says, in the operator's words.
const char* const kClickEditsTitle = "Click Edits Changed";
const char* const kTempoAndKeyTitle = "Tempo and Key Edits Changed";
const char* const kInvertedEditsTitle = "Reversed Edits Fixed";
}  // namespace

ShowManager::ShowManager(std::shared_ptr<Interface> player, NoticeOpener openNotice)
    : openNotice_(std::move(openNotice)) {
  // openNotice_ is already set at this point, which matters because SetPlayer can open notices
  // before the constructor returns.
  SetPlayer(std::move(player));
}

void ShowManager::SetPlayer(std::shared_ptr<Interface> player) {
  // If Shutdown threw earlier, the old player is still held and this throws too.
  if (player_)
    throw std::runtime_error("You must delete the previous player before instantiating a new one!");
  player_ = std::move(player);
  songTable_ = player_->GetSongNamesBySongNumber();
  songList_.clear();
  // Rows take the map's order, so the list is sorted by kit::NumericStringCompare just like the
  // table.
  for (const auto& [number, title] : songTable_) songList_.push_back({number, title});
  showFolder_ = std::filesystem::path(player_->GetShowDirectory());
  editor_ = player_->GetChangeLogEditor();
  ShowTempoScaleWarnings();
  ShowModifiedClickEditNotice();
  ShowInvertedLoopNotice();
}

void ShowManager::ShutdownPlayer() {
  if (!player_) return;
  try {
    player_->Shutdown();
  } catch (...) {
    return;  // the player stays held; it goes with this object
  }
  player_.reset();
}

// The pointer was fetched by the last SetPlayer or SetChangelogFilename, so callers should ask
// again after the change log is switched.
CL::Editor* ShowManager::PauseAndGetEditor() {
  player_->Pause(false);
  return editor_;
}

void ShowManager::SetChangelogFilename(const std::string& fileName) {
  player_->SetChangelogFilename(fileName);
  if (player_) player_->Pause(false);
  editor_ = player_->GetChangeLogEditor();
  ShowModifiedClickEditNotice();
  ShowTempoScaleWarnings();
  ShowInvertedLoopNotice();
}

void ShowManager::SelectSongLogForEditing(const std::string& songNumber) {
  // Without an editor the selection is dropped silently.
  if (editor_) editor_->SelectSongLogForEditing(songNumber);
}

std::string ShowManager::GetCurrentSongNumber() { return player_->GetCurrentSongNumber(); }

std::string ShowManager::GetBarString(unsigned int tick) {
  auto player = player_;
  return player->GetBarString(tick);
}

unsigned int ShowManager::GetSongLength(const std::string& songNumber) {
  return player_->GetSongLength(std::string(songNumber));
}

unsigned int ShowManager::GetSongStartTickIndex(const std::string& songNumber) {
  return player_->GetSongStartTickIndex(std::string(songNumber));
}

std::vector<std::unique_ptr<cmn::VellEvent>> ShowManager::GetChangeLogPanelEvents() {
  return player_->GetChangeLogPanelEvents();
}

std::string ShowManager::GetLogVersion() { return player_->GetLogVersion(); }

std::vector<std::pair<cmn::VellEvent*, std::string>> ShowManager::GetMarkers() {
  std::vector<std::pair<cmn::VellEvent*, std::string>> rows;
  for (cmn::VellEvent* marker : player_->GetMarkers(""))
    rows.emplace_back(marker, player_->GetBarString(marker->abs_time()));
  return rows;
}

void ShowManager::ShowModifiedClickEditNotice() {
  const std::string text = player_->GetModifiedClickEditLog();
  if (!text.empty()) ShowNotice_(kClickEditsTitle, text);
}

void ShowManager::ShowTempoScaleWarnings() {
  const std::string text = player_->GetTempoScaleWarnings();
  if (!text.empty()) ShowNotice_(kTempoAndKeyTitle, text);
}

void ShowManager::ShowInvertedLoopNotice() {
  // The count decides whether there is a notice; the description is fetched only when it is not
  // zero.
  if (player_->GetInvertedLoopEventCount() == 0) return;
  ShowNotice_(kInvertedEditsTitle, InvertedLoopNoticeText(player_->GetInvertedLoopEventDescription()));
}

std::string ShowManager::InvertedLoopNoticeText(const std::string& description) {
  return "We have detected and automatically fixed some unusual change log edits. Please review "
         "the following changes to ensure that they work as you expect.\n\n" +
         description;
}

std::string ShowManager::NoticeTextShown(const std::string& text) {
  // Just past the line that starts at `at`, its line feed included.
  auto afterLine = [&text](std::size_t at) {
    // A last line without a line feed ends at the text's size, which is what stops both loops.
    const std::size_t feed = text.find('\n', at);
    return feed == std::string::npos ? text.size() : feed + 1;
  };
  std::size_t end = 0;
  for (std::size_t lines = 0; lines < kMostNoticeLines && end < text.size(); ++lines) end = afterLine(end);
  std::size_t more = 0;
  for (std::size_t at = end; at < text.size(); at = afterLine(at)) ++more;
  if (more == 0) return text;
  return text.substr(0, end) + "... and " + std::to_string(more) +
         " more. The whole list is written to the program's standard error.";
}

void ShowManager::ShowNotice_(const std::string& title, const std::string& text) {
  if (!openNotice_) return;
  const std::string shown = NoticeTextShown(text);
  // The two differ only when lines were cut, so `text` is not empty here and back() is valid.
  if (shown != text) std::cerr << title << ":\n" << text << (text.back() == '\n' ? "" : "\n") << std::flush;
  openNotice_(title, shown);
}

}  // namespace vell
