#pragma once

// vell::ShowManager: the loaded show around the player of the one show that is
// open. It keeps the player, a copy of the show's song table, the show folder
// and the edit-log editor, gives controllers thin accessors over the player and
// has the player's load-time findings about the edit log shown as notices.
// Every edit goes through PauseAndGetEditor, which pauses playback first, so no
// edit is applied while the player plays.
//
// Ownership: shared (std::shared_ptr) by the main controller and whoever works on
// the loaded show. The destructor releases the player without shutting it down;
// ShutdownPlayer does that. The editor belongs to the player.
//
// Threads: GUI thread only. Exceptions of the player pass to the caller unchanged,
// except that of Interface::Shutdown, which ShutdownPlayer drops.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/numeric_string_compare.h"

class Interface;
namespace CL {
class Editor;
}
namespace cmn {
class VellEvent;
}

namespace vell {

class ShowManager {
 public:
  struct Song {
    std::string number;
    std::string title;
  };

  // Shows one notice to the operator: its heading and its text, plain text.
  using NoticeOpener = std::function<void(const std::string& title, const std::string& text)>;

  // The player's findings are shown through openNotice; without one (tests and tools that
  // load a show without a window) they are not shown.
  explicit ShowManager(std::shared_ptr<Interface> player, NoticeOpener openNotice = {});

  ShowManager(const ShowManager&) = delete;
  ShowManager& operator=(const ShowManager&) = delete;

  // Takes the player and reads the show from it; throws std::runtime_error when a
  // player is already held.
  void SetPlayer(std::shared_ptr<Interface> player);
  // Interface::Shutdown, then releases the player; when Shutdown throws, the
  // exception is dropped and the player stays held.
  void ShutdownPlayer();

  std::shared_ptr<Interface> GetPlayer() const { return player_; }
  CL::Editor* PauseAndGetEditor();
  CL::Editor* GetEditor() const { return editor_; }
  void SetChangelogFilename(const std::string& fileName);
  void SelectSongLogForEditing(const std::string& songNumber);

  std::string GetCurrentSongNumber();
  std::string GetBarString(unsigned int tick);
  unsigned int GetSongLength(const std::string& songNumber);
  unsigned int GetSongStartTickIndex(const std::string& songNumber);
  std::vector<std::unique_ptr<cmn::VellEvent>> GetChangeLogPanelEvents();
  std::string GetLogVersion();
  std::vector<std::pair<cmn::VellEvent*, std::string>> GetMarkers();

  const std::map<std::string, std::string, kit::NumericStringCompare>& SongTable() const {
    return songTable_;
  }
  const std::vector<Song>& SongList() const { return songList_; }
  const std::filesystem::path& ShowFolder() const { return showFolder_; }

  void ShowModifiedClickEditNotice();
  void ShowTempoScaleWarnings();
  void ShowInvertedLoopNotice();

  // The text of the inverted-loop notice for a player's description.
  static std::string InvertedLoopNoticeText(const std::string& description);

  // A notice shows at most this many lines; the rest are counted on the last line shown.
  static constexpr std::size_t kMostNoticeLines = 200;
  // The first kMostNoticeLines lines of a longer text, and how many more there are;
  // a shorter text unchanged.
  static std::string NoticeTextShown(const std::string& text);

 private:
  // A longer notice is written whole to standard error, where every line can be read.
  void ShowNotice_(const std::string& title, const std::string& text);

  std::shared_ptr<Interface> player_;
  std::map<std::string, std::string, kit::NumericStringCompare> songTable_;
  std::vector<Song> songList_;
  std::filesystem::path showFolder_;
  CL::Editor* editor_ = nullptr;
  NoticeOpener openNotice_;
};

}  // namespace vell
