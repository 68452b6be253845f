#pragma once

// vell::qt::MusicalMainController: the controller of the main window. It creates
// the window, holds the player and the loaded show, subscribes to the player's
// notifications and turns them into the window's state, runs the transport from
// the window, the menu, the keyboard and remote OSC commands, sends the show's
// queued OSC cue events when playback starts, starts the OSC server, applies the
// saved audio settings, and saves, shares and fetches edit-log versions.
//
// Ownership: the launcher owns it. It owns its window (deleted later when it
// goes) and its sub-controllers; it shares the player, the loaded show, the
// settings and the outgoing OSC sender; it keeps a plain pointer to the product
// description, which outlives it.
//
// Threads: GUI thread. The player's notifications and fade completions arrive on
// player threads and are handed to the GUI thread, in order (those after a song's
// title wait while that song's bars are laid out beside it); the destructor shuts the
// player down and ends the subscription before anything of the controller goes,
// so no late callback reaches it.
//
// Web calls (share, download of the latest log) wait in a local event loop: while
// one waits, a second save, share or download does nothing, and a close of the
// window waits until the call has ended. The event-log report prints on a thread
// of its own; a close of the window waits until its file is written.
//
// Failures: no exception leaves a slot into the event loop; failures are shown as
// message dialogs through error(message, title). The constructor throws what the
// player's creation throws (CL::ChangeLogVersionError among them).
//
// Start-up messages: whatever is raised through onError, onInformation or ShowDialog
// from the start of the construction until the event loop first turns waits in the
// start-up queue (startup_message_queue.h) instead of replacing the dialog before it;
// the launcher adds "Files Were Updated" with ShowUpdateNotice right after the
// construction. Then they open one at a time, each until the operator closes it, the
// performance-essentials notice last; a repeat of one waiting or open is counted on it,
// then and afterwards. Code that has something to tell the operator about the start (a
// log passed over, a file kept aside) raises it through onError or onInformation while
// the controller is constructed; nothing else is needed.

#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cl/events.h"
#include "cl/records.h"
#include "counted_message.h"
#include "engine_failure_text.h"
#include "event_info_item.h"
#include "marker_info_item.h"
#include "osc_settings.h"
#include "permissions.h"
#include "qml_controller.h"
#include "range_tool_controller.h"
#include "startup_message_queue.h"

class Interface;
class QQmlApplicationEngine;
class QTimer;
struct CurrentShow;

namespace notify {
class EventObserver;
}

namespace vell {
class AppSettings;
class PlayerFactory;
class ShowManager;
class VellPlayerOscCallback;
namespace osc {
class OscServer;
}
}  // namespace vell

namespace vell::qt {

class AudioManagerController;
class DialogController;
class EditController;
class EditModel;
class EditToolController;
class ExportManager;
class ReportPrintJob;
class CaesuraToolController;
class ClickToolController;
class MarkerToolController;
class OscToolController;
class MidiManagerController;
class NoticeWindows;
class OscManagerController;
class OutputPathsManagerController;
class AboutWindowController;
class ChangelogManagerController;
class ResponsiveMenuController;
class ScoreViewController;
class SoundServerNotice;
class TimelineController;

// One OSC cue event held until its song starts.
struct QueuedOscEvent {
  CL::Osc event;
  uint32_t delay = 0;
  std::string songNumber;
};

class MusicalMainController : public QmlController {
  Q_OBJECT

 public:
  static const char* const kDocumentUrl;

  // serviceLogMajors: the major versions of the edit log the web service holds, when
  // the start could read its list; a loaded log of another major version is not shared.
  MusicalMainController(QQmlApplicationEngine* engine, vell::PlayerFactory* factory,
                        std::optional<std::set<int>> serviceLogMajors = std::nullopt);
  ~MusicalMainController() override;

  // Read by the launcher before closing.
  bool HasEditPermission() const { return permissions_.editPermission; }
  bool EditLogNeedsSave() const;
  // The edit state of the loaded show (also held by the edit layer); null before a show.
  std::shared_ptr<EditModel> GetEditModel() const { return editModel_; }
  // The timeline of the current song; null before a show.
  TimelineController* GetTimeline() const { return timeline_.get(); }
  // The UDP port the OSC server listens on; 0 without a server.
  unsigned short OscListenPort() const;
  std::size_t QueuedOscEventCount() const { return oscQueue_.size(); }
  // The manager windows' controllers made at their last opening; null before.
  OscManagerController* GetOscManager() const { return oscManager_.get(); }
  MidiManagerController* GetMidiManager() const { return midiManager_.get(); }

  // The application menu's controller; null when the window has no menu.
  ResponsiveMenuController* GetMenu() const { return menu_.get(); }

  // The open event-log manager, or null.
  ChangelogManagerController* GetChangelogManager() const { return changelogManager_.get(); }

  // A message dialog over the main window; replaces the one shown before, except while the
  // start-up's messages are kept or open (then it joins them). type: 0 error, 1 warning,
  // 2 information. The text is shown as given (rich text). The same title and text as the
  // message open are counted on it ("Playback Error (5 times)"), its window kept: a desk
  // repeating a failing command does not rebuild the window for every datagram.
  void ShowDialog(const std::string& text, const std::string& title, int type);
  // "Files Were Updated" with the launcher's notice text; at start it opens after the
  // errors and before the performance-essentials notice.
  void ShowUpdateNotice(const std::string& text);

  // Called on a player thread for every notification; posts it to the GUI thread.
  void PostPlayerEvent(int id, int value, const char* text);

 signals:
  void PlayStarted();
  void SignalAttaccaUpdate();
  void Stopped();
  void Paused();
  void Fading();
  void FadeComplete(bool gotoNextSong);
  void JumpToBarResult(bool success);
  void SaveDialogAccepted();
  void Key(QString key);
  void Tempo(QString tempo);
  void TempoScale(QString tempoScale);
  void Transpose(QString transpose);
  void AdminPermissionSet(bool admin);
  void Closing();
  void SaveCompleted();
  void SetEditPanelEnabled(bool enabled);
  void MidiLearned(int commandId, int midiStatus, int channel, int note);
  void MidiUnlearned(int commandId);
  void ChangeLogLoaded();

 public slots:
  void LoadShowSession();
  void SetAdminPermission(bool admin);
  void SetPermissions(Permissions permissions);
  void StartOscServer();

  // Transport and seeking.
  void Play_();
  void Stop_();
  void PauseToggle_(bool fadeCompleted = false);
  void PauseToggleSlot_();
  void ContinuePlay_();
  void ContinueFlow_();
  void Fade_(int fadeTimeMs);
  void FadeToStop_(int fadeTimeMs);
  void FadeTo_(int fadeTimeMs, double targetVolumerPercent);
  void FadeComplete_(bool gotoNextSong);
  void NextSong_();
  void PrevSong_();
  void JumpToBar_(QString barNum);
  void JumpToBarStartRequested();
  void SeekNextMarkerRequested_();
  void SeekPrevMarkerRequested_();
  void SeekNextBarRequested_();
  void SeekPrevBarRequested_();
  void JumpPlayheadByTicks_(int tickDelta);
  void ZoomInRequested_();
  void ZoomOutRequested_();

  // Outgoing OSC event queue.
  void onEnqueueOscCommand(CL::Osc osc, uint32_t delay);
  void onClearOscQueue();

  // Edit-log versions.
  void onSaveButton();
  void onSaveAndUploadButton();
  void GetLatestLogClicked_();

  // The event-log manager: open it, switch to a chosen version, release it.
  void ShowChangelogManager_();
  void ChangelogLocalSelected_(int index);
  void ChangelogServerSelected_(int index);
  void ChangelogManagerClosing_();
  // Manager windows (Tools menu) and the OSC Manager's result. The list lives on
  // the OSC Manager's stack: onOscSettingsUpdated_ is reached by a direct call only.
  void ShowOscManager_();
  void ShowMidiManager_();
  void onOscSettingsUpdated_(vell::osc::OscSettings newSettings,
                             CL::NetworkPathVectorT& newNetworks);

  // The event-log report of the loaded show, written to the chosen file: the log
  // is read here, the report printed on a thread of its own. A failure is shown
  // as "Export Failed" and leaves no file; a request while a report prints is
  // refused with a message.
  void ExportChangelogRequested_(QUrl path);

  // Messages.
  void onError(std::string message, std::string title);
  void onInformation(std::string message, std::string title);
  void performanceEssentialsClicked();

  // Edit tools in create mode, from the window's tool buttons (ticks of the
  // timeline selection or the playhead), and in edit mode for an event.
  void onCaesuraButton(int tick);
  void onMarkerButton(int tick);
  void onOscButton(int tick);
  void onCutButton(int startTick, int endTick);
  void onSkipButton(int startTick, int endTick);
  void onVampButton(int startTick, int endTick);
  void onTransposeButton(int startTick, int endTick);
  void onTempoButton(int startTick, int endTick);
  void onRepeatButton(int startTick, int endTick);
  void onClickButton(int startTick, int endTick);
  void onEditButton(cmn::VellEvent* event);
  void onEditDoubleClicked();
  void onEditValueUpdated();
  void onVellEditDragged(const cmn::VellEvent* event, int start, int end, bool adjustLeft,
                         bool adjustRight);
  void onVellEditSelectedExternally(const cmn::VellEvent* event);
  void onSelectAllRequested_();
  // Manager windows and the audio settings.
  void ShowAudioManager_();
  void ShowOutputPaths_();
  void onAudioSettingsUpdated();
  void onAddOutputhPath(const CL::OutputPath& path);
  void onRemoveOutputhPath(const CL::OutputPath& path);
  // A row of the event or marker list became current: the timeline marks it.
  void onEventItemChanged(EventInfoItem item);
  void onMarkerItemChanged(MarkerInfoItem item);
  // A song's attacca state changed in the Playlist.
  void onAttaccaStageChanged(std::string songNum, unsigned char state);

 private slots:
  // The window asks to close; while a web request waits, the close waits for it.
  void WindowClosing_();

 private:
  void HandlePlayerEvent(int id, int value, QString text);
  // Ends a web call: a close that came meanwhile takes its course from the event loop.
  void EndWebCall_();
  void SaveFailed_();
  void MarkLogSaved_();
  void SetFlowControl_(int value, QString text);
  // Notification 15: the timeline and the edit layer follow the song, unless they
  // did at its title; the song shown, loaded again, is prepared as a change is.
  void SongLoaded_(const std::string& songNumber);
  // Notification 14, the title of the song that became current (its audio may
  // still be loading): the window shows its bars and edits with its title, never
  // the song before's under it. A song the window does not show yet is prepared
  // beside the window's thread first; the title and the notifications after it
  // wait for that (HoldsPlayerEvents_).
  void SongTitled_(const QString& title, bool loading);
  void ShowTitle_(const QString& title, bool loading);
  // Prepares the song's view beside the window's thread, holding the player's
  // notifications meanwhile, then calls `show` if the song is still current.
  void ShowWhenPrepared_(const std::string& song, std::function<void()> show);
  // While a song's view is prepared, the player's notifications wait in order.
  bool HoldsPlayerEvents_() const { return heldPlayerEvents_.has_value(); }
  void ReleasePlayerEvents_();
  // ahead: shown as the operator's change starts to load, its lists following.
  void ShowSong_(const std::string& songNumber, bool ahead = false);
  // The player's first song, current once it is made while its audio still loads,
  // shown with the window; its loaded notification, whenever it comes, finds it shown.
  void ShowFirstSong_();
  void SetContinueHighlight(bool on);
  void InvokeOnStatusBanner_(const char* function);
  // The status banner's lamp for incoming OSC, lit once for all the commands that
  // come within 20 ms.
  void LightOscLamp_();
  void PlayQueuedOscCommands();
  void ReloadCurrentSong();
  // Whether the loaded edit log's major version counts as shared at the start.
  bool LoadedMajorVersionShared_(int majorVersion) const;
  // Saves unsaved edits (when the permission allows) as the next local minor
  // version, without a notice; the saved version's text, or "" when nothing needed it.
  std::string SaveEditsBeforeSwitch_();
  // onSaveButton's save without its notice; the saved version's text. Throws.
  std::string SaveAsNextMinorVersion_();
  // Switches the player to a log file of the show folder, as a download does.
  void SwitchToLog_(const std::string& fileName);
  void ReleaseChangelogManager_();
  // The event-log report's print: whether one runs, its end, and a close that
  // waits for it.
  bool ReportPrinting_() const;
  void ReportPrinted_(QString error);
  void CloseAfterReportPrint_();
  void NoticeSavedBeforeSwitch_(const std::string& savedVersion);
  // Takes up another edit-log file: the timeline's items and the selection, which
  // point into the old log, are let go before the event loop runs again.
  void SwitchChangeLog_(const std::string& fileName);
  void ConnectSignals();
  void ConnectEditController_();
  void ConnectOscCallback_();
  void CheckEditPermission_();
  // Opens a tool of one kind, replacing the open one; null without a show or
  // without the edit permission.
  template <typename Tool>
  Tool* OpenTool_(std::unique_ptr<Tool>& member);
  // Connects the tool's window and its closing (and, for a change, its refresh).
  template <typename Tool>
  void WireTool_(std::unique_ptr<Tool>& member, bool refreshOnChange);
  // Closes every open tool without sending anything; true when one was open.
  bool CloseAllTools_();
  void OpenEditTool_(cmn::VellEvent* event);
  // The bar and beat a tool opens on for a tick of the window's tool buttons
  // (on the click grid for the click tool).
  TL::BarsBeats ToolPosition_(int tick, bool clickGrid = false);
  void LoadAndDisplayAlbumArtwork_();
  void ShowPerformanceEssentials_(bool forced);
  // A window over the main window (dialog or manager) hands the keys back when it closes.
  void ReturnKeysWhenClosed_(QObject* window);
  // The OSC settings file, when there is one; what cannot be used of it falls back to the
  // default and is reported as "OSC Settings Error".
  void ReadOscSettings_();
  // Lets go of the show loaded before (if any), reads which show is installed and
  // starts making its player on a thread of its own; LoadShowSession takes it up.
  // Touches nothing of the window, which may not be made yet.
  void StartShowSession_();
  // What stands in the way of playing at start (no sound output), among the start-up's
  // errors. A first song that cannot be played is told by the player, as for any load.
  void ReportStartPlaybackProblems_();
  // Counts the message on the open one when that has this title and text; false when not.
  bool CountOnOpenMessage_(const std::string& title, const std::string& text);
  // Keeps the message among the start-up's, or shows it in place of the last dialog unless
  // that one is open with the same title and text (then it is counted on that).
  void ShowMessage_(StartupMessageQueue::Place place, const std::string& title, const std::string& text,
                    const StartupMessageQueue::MakeDialog& makeDialog);
  // Newer edit logs the show's load passed over because they do not read, among the
  // start-up's messages.
  void ReportSkippedLogs_();
  // Settings files of the data folder that are not regular files: never opened, named once.
  void ReportSettingsNotRead_();
  // Kept-aside logs newer than the log in use: a fetch that ended between its renames.
  void ReportNewerKeptAsideLogs_();
  // Releases the manager windows, whose rows and lists call the player.
  void ReleaseManagers_();
  void ApplySavedAudioSettings_();
  // The About popup and its controller, made when Help > About is first chosen.
  void MakeAboutWindow_();
  // The score's pages, read at once or, before the window's first frame, right after it.
  void ReadScorePages_();
  // The window's first frame was swapped (on whichever thread renders it).
  void FirstFrameShown_();
  // The output-paths window of the loaded show, made hidden.
  void MakeOutputPaths_();
  // A new mixer controller for the loaded song, when the product has a mixer.
  void RenewMixerController_();
  // A path change the player took: the edit log has unsaved, unshared edits.
  void MarkOutputPathsEdited_();
  std::function<void()> FadeCallback_(bool gotoNextSong, bool stopAfter);
  // Runs a slot's body; a std::exception becomes an error dialog with the title.
  template <typename Body>
  void Guarded_(const char* title, Body&& body);
  // The same for a request of the operator's (`asked`, such as "Play"): an audio
  // engine's failure is told as that request's failure (engine_failure_text.h).
  template <typename Body>
  void Guarded_(const char* title, const std::string& asked, Body&& body);

  QString GetDataFolder_() const;
  QString GetSettingsFilePath_() const;
  QString GetOscSettingsFilePath_() const;

  // Lets a fade completion that arrives late on a player thread find out that the
  // controller is gone.
  struct LifeToken {
    std::mutex mutex;
    MusicalMainController* owner = nullptr;
  };

  std::atomic<bool> wired_{false};
  vell::PlayerFactory* factory_ = nullptr;
  // Made first, so that every message of the construction finds it.
  std::unique_ptr<StartupMessageQueue> startupMessages_;
  std::unique_ptr<DialogController> lastDialog_;
  // Says while playback waits for a stalled sound server.
  std::unique_ptr<SoundServerNotice> soundServerNotice_;
  // The message lastDialog_ shows and how often it came; none for a dialog of another kind.
  std::optional<CountedMessage> lastMessage_;
  // The loaded show's notices, open beside the main window.
  std::unique_ptr<NoticeWindows> notices_;
  std::shared_ptr<Interface> player_;
  std::shared_ptr<vell::ShowManager> showManager_;
  std::unique_ptr<vell::osc::OscServer> oscServer_;
  std::shared_ptr<CurrentShow> currentShow_;
  std::unique_ptr<AboutWindowController> aboutWindow_;
  std::unique_ptr<ResponsiveMenuController> menu_;
  std::unique_ptr<ScoreViewController> scoreView_;
  std::shared_ptr<ChangelogManagerController> changelogManager_;
  std::unique_ptr<OscManagerController> oscManager_;
  std::unique_ptr<MidiManagerController> midiManager_;
  std::unique_ptr<AudioManagerController> audioManager_;
  std::shared_ptr<OutputPathsManagerController> outputPaths_;
  std::unique_ptr<QmlController> mixer_;
  std::shared_ptr<EditModel> editModel_;
  std::optional<std::set<int>> serviceLogMajors_;
  std::unique_ptr<EditController> editController_;
  std::unique_ptr<CaesuraToolController> caesuraTool_;
  std::unique_ptr<ClickToolController> clickTool_;
  std::unique_ptr<CutToolController> cutTool_;
  std::unique_ptr<MarkerToolController> markerTool_;
  std::unique_ptr<OscToolController> oscTool_;
  std::unique_ptr<RepeatToolController> repeatTool_;
  std::unique_ptr<SkipToolController> skipTool_;
  std::unique_ptr<TempoToolController> tempoTool_;
  std::unique_ptr<TransposeToolController> transposeTool_;
  std::unique_ptr<VampToolController> vampTool_;
  std::unique_ptr<TimelineController> timeline_;
  std::unique_ptr<ExportManager> exportManager_;
  std::unique_ptr<ReportPrintJob> reportPrint_;
  std::string showFolder_;
  std::string dataFolder_;
  std::unique_ptr<notify::EventObserver> observer_;
  Permissions permissions_;
  vell::osc::OscSettings oscSettings_;
  std::shared_ptr<vell::VellPlayerOscCallback> oscSender_;
  // The player while it is made on a thread of its own (StartShowSession_); it goes
  // (waited for) before the subscription to its notifications ends.
  std::future<std::unique_ptr<Interface>> playerStart_;
  std::shared_ptr<vell::AppSettings> settings_;
  QString showName_;
  std::list<QueuedOscEvent> oscQueue_;
  // The song the window took up at its title; its loaded notification then only
  // brings what the load found (a damaged file).
  std::string songShownAhead_;
  struct HeldPlayerEvent {
    int id;
    int value;
    QString text;
  };
  // The notifications that came while a song's view was prepared; none while none is.
  std::optional<std::vector<HeldPlayerEvent>> heldPlayerEvents_;
  std::shared_ptr<LifeToken> lifeToken_;
  // The song a fade-out was made on: its end cues that song's successor, even
  // when the song ran on into it while the fade went down.
  std::string fadedSong_;
  // Set once the main window has shown its first frame; until then the score's
  // pages wait for it.
  bool firstFrameShown_ = false;
  bool scorePagesWait_ = false;
  // Lights the OSC lamp for the commands of the last 20 ms; made at the first command.
  QTimer* oscLampDelay_ = nullptr;
  // Set while a web request waits in its local event loop.
  bool webCallBusy_ = false;
  // A close that came while a web request waited.
  bool closeAfterWebCall_ = false;
  // A close that came while the event-log report printed.
  bool closeAfterReportPrint_ = false;
};

template <typename Body>
void MusicalMainController::Guarded_(const char* title, Body&& body) {
  Guarded_(title, std::string(), std::forward<Body>(body));
}

template <typename Body>
void MusicalMainController::Guarded_(const char* title, const std::string& asked, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    onError(OperatorFailureText(asked, e.what()), title);
  }
}

}  // namespace vell::qt
