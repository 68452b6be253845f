#include "show_manager.h"

#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QUrl>

#include <stdexcept>

#include "cl/editor.h"
#include "cmn/vell_event.h"
#include "vell_player/interface.h"

namespace vell {

namespace {
const char* const kMessageBoxUrl = "qrc:/qt/qml/com/brindlewick/vell_ui/qml/MessageBox.qml";
}

ShowManager::ShowManager(std::shared_ptr<Interface> player, bool showNotices)
    : showNotices_(showNotices) {
  SetPlayer(std::move(player));
}

void ShowManager::SetPlayer(std::shared_ptr<Interface> player) {
  if (player_)
    throw std::runtime_error("You must delete the previous player before instantiating a new one!");
  player_ = std::move(player);
  songTable_ = player_->GetSongNamesBySongNumber();
  songList_.clear();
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
  if (!text.empty()) ShowNotice_(text);
}

void ShowManager::ShowTempoScaleWarnings() {
  const std::string text = player_->GetTempoScaleWarnings();
  if (!text.empty()) ShowNotice_(text);
}

void ShowManager::ShowInvertedLoopNotice() {
  if (player_->GetInvertedLoopEventCount() == 0) return;
  ShowNotice_(InvertedLoopNoticeText(player_->GetInvertedLoopEventDescription()));
}

std::string ShowManager::InvertedLoopNoticeText(const std::string& description) {
  return "We have detected and automatically fixed some unusual change log edits. Please review "
         "the following changes to ensure that they work as you expect.\n\n" +
         description;
}

void ShowManager::ShowNotice_(const std::string& text) {
  if (!showNotices_) return;
  // The window is the operator's to close; Qt deletes it on close.
  auto* view = new QQuickView();
  view->setFlag(Qt::Window);
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->setSource(QUrl(QString::fromLatin1(kMessageBoxUrl)));
  view->resize(500, 500);
  QObject::connect(view, SIGNAL(closing(QQuickCloseEvent*)), view, SLOT(deleteLater()));
  if (QQuickItem* box = view->rootObject())
    box->setProperty("text", QString::fromStdString(text));
  view->show();
}

}  // namespace vell
