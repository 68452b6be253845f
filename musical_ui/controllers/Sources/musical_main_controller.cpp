#include "musical_main_controller.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <exception>
#include <iostream>
#include <stdexcept>

#include "about_window_controller.h"
#include "app_settings.h"
#include "audio_manager_controller.h"
#include "cl/editor.h"
#include "cl/log_folder.h"
#include "cl/unshared_logs.h"
#include "vell/current_show.h"
#include "click_tool_controller.h"
#include "dialog_controller.h"
#include "edit_controller.h"
#include "edit_model.h"
#include "export_manager.h"
#include "info_item_meta_types.h"
#include "log_version_files.h"
#include "point_tool_controllers.h"
#include "timeline_edit_controller.h"
#include "midi_manager_controller.h"
#include "minimum_size_within_screen.h"
#include "opens_within_screen.h"
#include "notice_windows.h"
#include "notify/callback_dispatcher.h"
#include "notify/event_observer.h"
#include "osc_manager_controller.h"
#include "osc_server.h"
#include "output_paths_manager_controller.h"
#include "report_print_job.h"
#include "player_factory.h"
#include "responsive_menu_controller.h"
#include "rich_text.h"
#include "sound_server_notice.h"
#include "score_view_controller.h"
#include "show_manager.h"
#include "startup_message_queue.h"
#include "timeline_controller.h"
#include "vell/file_helpers.h"
#include "vell/paths.h"
#include "vell/show_data.h"
#include "vell_osc_callbacks.h"
#include "vell_player/ad2_audio_interface.h"
#include "vell_player/interface.h"
#include "vell_player_osc_callback.h"

namespace vell::qt {

const char* const MusicalMainController::kDocumentUrl =
    "qrc:/qt/qml/com/brindlewick/musical_ui/qml/MusicalMain.qml";

namespace {

// The maker's pages that the performance-essentials notice links to.
const char* const kPerformanceEssentialsUrl = "https://www.brindlewick.com/performance-essentials/";
const char* const kSupportCenterUrl = "https://www.brindlewick.com/support-center/";
// The start notice's name in the settings' "Do not show again" list.
const char* const kStartNoticeName = "ShowRehearsalNotice";

void PlayerEventCallback(int id, int value, const char* text, void* context) {
  static_cast<MusicalMainController*>(context)->PostPlayerEvent(id, value, text);
}

QVariantMap InitialWindowProperties(const vell::PlayerFactory* factory) {
  return {{"showAlbumArtImage", factory->albumArtEnabled}, {"showFade", factory->fadeEnabled}};
}

}  // namespace

MusicalMainController::MusicalMainController(QQmlApplicationEngine* engine,
                                             vell::PlayerFactory* factory,
                                             std::optional<std::set<int>> serviceLogMajors)
    : QmlController(engine),
      factory_(factory),
      startupMessages_(std::make_unique<StartupMessageQueue>()),
      serviceLogMajors_(std::move(serviceLogMajors)),
      observer_(std::make_unique<notify::EventObserver>()),
      oscSettings_(true, 55037),
      lifeToken_(std::make_shared<LifeToken>()) {
  lifeToken_->owner = this;
  RegisterInfoItemMetaTypes();
  connect(startupMessages_.get(), &StartupMessageQueue::Opened, this,
          [this](QWindow* window) { ReturnKeysWhenClosed_(window); });

  observer_->SetCallbackFunc(PlayerEventCallback, this);
  observer_->RegisterPageNum(12);
  observer_->RegisterPlayhead(13);
  observer_->RegisterPlaybackStarted(0);
  observer_->RegisterPlaybackStopped(1);
  observer_->RegisterPlaybackPaused(2);
  observer_->RegisterPlaybackFading(3);
  observer_->RegisterKey(5);
  observer_->RegisterTempo(6);
  observer_->RegisterMeter(7);
  observer_->RegisterTransposition(8);
  observer_->RegisterTempoScale(9);
  observer_->RegisterVampOn(19);
  observer_->RegisterVampOff(20);
  observer_->RegisterBarBeat(10);
  observer_->RegisterSongTitle(14);
  observer_->RegisterSongLoaded(15);
  observer_->RegisterStatusFlowControl(4);
  observer_->RegisterMidiNotification(18);
  observer_->RegisterLearnedMIDICommand(16);
  observer_->RegisterMIDICommandCanceled(17);
  observer_->RegisterStatusVolume(21);
  observer_->RegisterMarker(11);
  observer_->RegisterPlayFailed(22);
  observer_->RegisterSongNotice(23);

  // The OSC settings are read before the show loads, so that the outgoing sender
  // and the server take the configured port from the start: binding the default
  // port first could fail (or briefly take a port another program expects) and
  // report an error for a port the operator never chose.
  ReportSettingsNotRead_();
  ReadOscSettings_();

  // The player reads the show, decodes the first song and opens the sound output
  // on a thread of its own while the window's document is made here; the show
  // session takes it up once both are done.
  StartShowSession_();
  CreateObject_(QUrl(QString::fromLatin1(kDocumentUrl)), nullptr, true, InitialWindowProperties(factory));
  notices_ = std::make_unique<NoticeWindows>(engine_, GetQmlObject());
  if (auto* window = qobject_cast<QWindow*>(GetQmlObject())) {
    new MinimumSizeWithinScreen(window);
    new OpensWithinScreen(window);
  }

  SetQmlProperty("showMixer", factory_->mixerEnabled);
  SetQmlProperty("showScore", factory_->scoreEnabled);
  soundServerNotice_ = std::make_unique<SoundServerNotice>(engine_, GetQmlObject());

  // The score's pages wait for the window's first frame (ReadScorePages_).
  if (auto* window = qobject_cast<QQuickWindow*>(GetQmlObject()))
    connect(window, &QQuickWindow::frameSwapped, this, &MusicalMainController::FirstFrameShown_,
            static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));

  LoadShowSession();

  SetQmlProperty("cornerLogoSource", factory_->cornerLogoUrl);

  if (auto* menuItem = GetQmlProperty("menu").value<QObject*>()) {
    menu_ = std::make_unique<ResponsiveMenuController>(
        factory_->audioManagerEnabled, factory_->displayName, menuItem, engine_,
        factory_->oscEnabled, factory_->performanceEssentialsEnabled);
  }

  wired_.store(true);
  ConnectSignals();
  if (editController_) editController_->Toolbar()->RefreshButtons();

  StartOscServer();
  SetPermissions(permissions_);
  SetQmlProperty("oscEnable", factory_->oscEnabled);
  ConnectOscCallback_();
  ApplySavedAudioSettings_();
  ShowPerformanceEssentials_(false);
  ReportStartPlaybackProblems_();
  ReportSkippedLogs_();
  ReportNewerKeptAsideLogs_();
  // The start-up's messages open once the event loop turns: the launcher adds its own
  // ("Files Were Updated") right after this constructor.
  QTimer::singleShot(0, startupMessages_.get(), &StartupMessageQueue::Release);
}

void MusicalMainController::ReportSettingsNotRead_() {
  // The settings files of the data folder; the player reads the MIDI ones.
  std::string names;
  bool generalSettings = false;
  for (const char* name : {"osc_settings.vell", "midi_commands.vell", "midi_input.vell", vell::AppSettings::kFileName})
    if (vell::IsNonRegularEntry(QDir(GetDataFolder_()).filePath(name).toStdString())) {
      names += "\n\"" + std::string(name) + "\"";
      generalSettings = generalSettings || std::string(name) == vell::AppSettings::kFileName;
    }
  if (names.empty()) return;
  // The general settings are never written over the entry (vell::AppSettings).
  const std::string keptUntilRemoved =
      generalSettings ? std::string(" Until \"") + vell::AppSettings::kFileName +
                            "\" is removed, changes to its settings (the audio output and volume, messages "
                            "turned off) are not kept; once it is gone they are written to a new file."
                      : std::string();
  onError("These settings entries of the data folder " + QDir::toNativeSeparators(GetDataFolder_()).toStdString() +
              " are not regular files, so they were not read:" + names +
              "\n\nTheir defaults apply. Remove them; the program writes each file anew when its settings change." +
              keptUntilRemoved,
          "Settings Not Read");
}

void MusicalMainController::ReadOscSettings_() {
  const QString path = GetOscSettingsFilePath_();
  // An entry that is not a regular file is left to ReportSettingsNotRead_.
  if (!QFileInfo::exists(path) || vell::IsNonRegularEntry(path.toStdString())) return;
  const std::string faults = oscSettings_.Read(path.toStdString());
  if (faults.empty() || !factory_->oscEnabled) return;
  // The operator's show-control desk still sends to the port they chose: say what is used instead.
  const std::string now = oscSettings_.enabled
                              ? "OSC listens on port " + std::to_string(oscSettings_.listenPort) + " instead."
                              : "OSC stays off.";
  onError("The OSC settings file " + QDir::toNativeSeparators(path).toStdString() +
              " cannot be used as it stands: " + faults + ".\n\n" + now +
              " The file is left as it is until you press OK in the OSC Manager.",
          "OSC Settings Error");
}

void MusicalMainController::MakeAboutWindow_() {
  if (aboutWindow_ || !menu_ || !menu_->GetQmlObject()) return;
  QVariant made;
  QMetaObject::invokeMethod(menu_->GetQmlObject(), "makeAboutWindow", Q_RETURN_ARG(QVariant, made));
  auto* aboutItem = made.value<QObject*>();
  if (!aboutItem) return;
  const QString acknowledgements = ":/qt/qml/com/brindlewick/" + factory_->folderName +
                                   "2_ui/resources/text/acknowledgements.txt";
  aboutWindow_ = std::make_unique<AboutWindowController>(aboutItem, engine_, factory_->GetVersionText(),
                                                         factory_->longLogoUrl, acknowledgements,
                                                         factory_->GetBuildTag());
}

void MusicalMainController::ReadScorePages_() {
  // Listing the pages (on a thread of the score view's own) would compete with the
  // first frame for the disk, for a view the operator has not opened yet.
  scorePagesWait_ = !firstFrameShown_ && qobject_cast<QQuickWindow*>(GetQmlObject()) != nullptr;
  if (!scorePagesWait_) scoreView_->UpdateImages();
}

void MusicalMainController::FirstFrameShown_() {
  // A window that renders on a thread of its own swaps its frames there.
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(this, &MusicalMainController::FirstFrameShown_, Qt::QueuedConnection);
    return;
  }
  firstFrameShown_ = true;
  // At once, not from the event loop: the frame is on screen, and whoever waited
  // for it sees the pages without another turn of the loop.
  if (scorePagesWait_ && scoreView_) scoreView_->UpdateImages();
  scorePagesWait_ = false;
}

void MusicalMainController::ReportSkippedLogs_() {
  if (!player_) return;
  const std::vector<CL::SkippedLog> skipped = player_->GetSkippedLogs();
  if (skipped.empty()) return;
  std::string text = skipped.size() == 1 ? "The newest edit log cannot be read:" : "The newest edit logs cannot be read:";
  for (const CL::SkippedLog& log : skipped) text += "\n\n\"" + log.fileName + "\": " + log.reason + ".";
  const std::string inUse = QFileInfo(QString::fromStdString(player_->GetChangelogFilename())).fileName().toStdString();
  text += inUse.empty() ? "\n\nThe show opened without an edit log."
                        : "\n\nThe show opened with the newest log that reads, \"" + inUse + "\".";
  text += " The unreadable files were left as they are.";
  ShowDialog(RichMessage(EscapeOutsideText(text)), "Edit Log Skipped", 1);
}

void MusicalMainController::ReportNewerKeptAsideLogs_() {
  if (!player_) return;
  const std::string inUse = QFileInfo(QString::fromStdString(player_->GetChangelogFilename())).fileName().toStdString();
  const std::vector<std::string> kept = KeptAsideLogsNewerThan(showFolder_, inUse);
  if (kept.empty()) return;
  std::string text = kept.size() == 1 ? "An edit log kept aside is newer than the log in use:"
                                      : "Edit logs kept aside are newer than the log in use:";
  for (const std::string& name : kept) text += "\n\n\"" + name + "\"";
  text += inUse.empty() ? "\n\nThe show opened without an edit log."
                        : "\n\nThe show opened with \"" + inUse + "\".";
  text += " A fetch of the service's log moved the kept file aside and did not finish, so its edits are not in "
          "use. To use them, rename the file back to its name without \".kept-\" and the time stamp (the show "
          "folder is " + showFolder_ + "), then start the program again.";
  ShowDialog(RichMessage(EscapeOutsideText(text)), "Edit Log Kept Aside", 1);
}

void MusicalMainController::ReportStartPlaybackProblems_() {
  if (!player_) return;
  std::string title;
  std::string text;
  try {
    if (const std::string output = player_->GetOutputProblem(); !output.empty()) {
      title = "No sound output";
      text = output +
             "\n\nThe show is open, but nothing can be heard until the sound server answers. "
             "Check that it is running (\"pactl info\" in a terminal answers) and that the output "
             "device is connected, then press Play.";
    }
  } catch (const std::exception& e) {
    title = "Playback Error";
    text = OperatorFailureText("Opening the sound output", e.what());
  }
  if (!title.empty()) onError(text, title);
}

MusicalMainController::~MusicalMainController() {
  // The timeline's items point into the player's edit log: they go first, and
  // the edit layer lets go of the timeline with them.
  if (editController_) editController_->SetTimeline(nullptr);
  timeline_.reset();
  notify::callbackDispatcher.RemoveCallbacksForTarget(this);
  soundServerNotice_.reset();
  {
    std::lock_guard<std::mutex> lock(lifeToken_->mutex);
    lifeToken_->owner = nullptr;
  }
  if (oscSender_) oscSender_->ResetInterface();
  ReleaseManagers_();
  try {
    if (player_ && !player_->IsStopped()) player_->Stop();
  } catch (const std::exception& e) {
    std::cerr << "Stopping the player failed: " << e.what() << std::endl;
  }
  // The tools and the edit layer hold the player; they go before it does.
  CloseAllTools_();
  if (editController_) {
    disconnect(this, nullptr, editController_.get(), nullptr);
    editController_.reset();
  }
  // No notification may reach the controller while it is being torn down: the
  // player's threads stop first, then the subscription ends.
  oscServer_.reset();
  if (showManager_) showManager_->ShutdownPlayer();
  if (player_) {
    try {
      player_->Shutdown();
    } catch (const std::exception& e) {
      std::cerr << "Shutting the player down failed: " << e.what() << std::endl;
    }
  }
  observer_.reset();
  exportManager_.reset();
  mixer_.reset();
  audioManager_.reset();
  outputPaths_.reset();
  scoreView_.reset();
  menu_.reset();
  aboutWindow_.reset();
  lastDialog_.reset();
  notices_.reset();
  startupMessages_.reset();
}

bool MusicalMainController::EditLogNeedsSave() const {
  return editModel_ && editModel_->needsSave;
}

unsigned short MusicalMainController::OscListenPort() const {
  return oscServer_ ? oscServer_->Port() : 0;
}

QString MusicalMainController::GetDataFolder_() const {
  QDir base(vell::paths::UserDataBasePath());
  const QString folder = base.filePath(factory_->folderName);
  QDir().mkpath(folder);
  return QDir(folder).absolutePath();
}

QString MusicalMainController::GetSettingsFilePath_() const {
  return QDir(GetDataFolder_()).filePath("general_settings.vell");
}

QString MusicalMainController::GetOscSettingsFilePath_() const {
  return QDir(GetDataFolder_()).filePath("osc_settings.vell");
}

void MusicalMainController::StartShowSession_() {
  exportManager_.reset();
  oscServer_.reset();
  ReleaseManagers_();
  if (showManager_) showManager_->ShutdownPlayer();

  dataFolder_ = GetDataFolder_().toStdString();
  vell::MakeDirectoryIfNeeded(dataFolder_);

  auto show = vell::ReadCurrentShow();
  if (!show) throw std::runtime_error("No show is installed on this computer.");
  currentShow_ = std::make_shared<CurrentShow>(*show);
  showFolder_ = currentShow_->show_folder;
  showName_ = QString::fromStdString(currentShow_->show_name);

  // The lists join here as they come; until then their steps are skipped. The
  // mixer and the output paths go first, then the edit layer, then the timeline,
  // before the show they point into.
  mixer_.reset();
  outputPaths_.reset();
  CloseAllTools_();
  if (editController_) {
    disconnect(this, nullptr, editController_.get(), nullptr);
    editController_.reset();
  }
  timeline_.reset();
  editModel_.reset();
  showManager_.reset();
  if (oscSender_) oscSender_->ResetInterface();
  scoreView_.reset();
  oscSender_.reset();
  if (player_) {
    try {
      player_->Shutdown();
    } catch (const std::exception& e) {
      std::cerr << "Shutting the player down failed: " << e.what() << std::endl;
    }
    player_.reset();
  }

  // The product's switch caps the saved choice; it never turns OSC input back on.
  oscSettings_.enabled = oscSettings_.enabled && factory_->oscEnabled;
  if (factory_->oscEnabled) {
    oscSender_ = std::make_shared<vell::VellPlayerOscCallback>(
        static_cast<unsigned short>(oscSettings_.listenPort));
    ConnectOscCallback_();
  }

  // The record's names choose the show data, so that another "*.showdata" in the folder
  // never takes the show's place by its name.
  factory_->playerOptions.showDataFileName =
      vell::ShowFileBaseName(currentShow_->customer_name, currentShow_->show_name) + ".showdata";
  // Whatever the player tells meanwhile is queued to this thread, as always.
  playerStart_ = std::async(std::launch::async,
                            [factory = factory_, folder = QString::fromStdString(showFolder_), sender = oscSender_] {
                              return factory->CreatePlayer(folder, sender);
                            });
}

void MusicalMainController::LoadShowSession() {
  // A reload starts the player here; at construction it has started already.
  if (!playerStart_.valid()) StartShowSession_();
  SetQmlProperty("visible", true);
  SetQmlProperty("exportBaseName",
                 "Export - " + QDate::currentDate().toString("yyyy-MM-dd") + " - " +
                     QString::fromStdString(currentShow_->show_name) + " - " +
                     QString::fromStdString(currentShow_->customer_name));

  player_ = std::shared_ptr<Interface>(playerStart_.get());
  try {
    showManager_ = std::make_shared<vell::ShowManager>(
        player_, [notices = notices_.get()](const std::string& title, const std::string& text) {
          notices->Open(title, text);
        });
    if (factory_->oscEnabled) oscSender_->SetInterface(player_);
    editModel_ = std::make_shared<EditModel>(showManager_, factory_->oscEnabled,
                                             [this](int major) { return LoadedMajorVersionShared_(major); });
  } catch (...) {
    // A show that cannot be taken up leaves no player running behind it.
    if (oscSender_) oscSender_->ResetInterface();
    try {
      player_->Shutdown();
    } catch (...) {
    }
    throw;
  }
  if (auto* timelineItem = GetQmlProperty("timelineControl").value<QObject*>()) {
    timeline_ = std::make_unique<TimelineController>(timelineItem, engine_, player_, showManager_,
                                                      editModel_, factory_->fadeShadingEnabled,
                                                      permissions_, factory_->oscEnabled);
    connect(timeline_.get(), &TimelineController::EditSelectedSignal, this,
            &MusicalMainController::onVellEditSelectedExternally);
    connect(timeline_.get(), &TimelineController::EditDoubleClickedSignal, this,
            &MusicalMainController::onEditDoubleClicked);
    connect(timeline_.get(), &TimelineController::EditDraggedSignal, this,
            &MusicalMainController::onVellEditDragged);
    connect(timeline_.get(), &TimelineController::timelineClicked, this,
            &MusicalMainController::onClearOscQueue);
    connect(timeline_.get(), &QmlController::error, this, &MusicalMainController::onError);
  }
  if (auto* panel = GetQmlProperty("editPanelControl").value<QObject*>()) {
    editController_ = std::make_unique<EditController>(engine_, showManager_, editModel_, player_,
                                                       panel, permissions_, factory_->oscEnabled);
    editController_->SetTimeline(timeline_.get());
    ConnectEditController_();
  }

  SetQmlProperty("title", factory_->displayName + " - " + showName_ + " - " +
                              QString::fromStdString(currentShow_->customer_name));
  CheckEditPermission_();
  // At construction the server starts once, after the wiring.
  if (wired_.load()) StartOscServer();
  LoadAndDisplayAlbumArtwork_();

  if (auto* scoreItem = GetQmlProperty("scoreControl").value<QObject*>()) {
    scoreView_ = std::make_unique<ScoreViewController>(scoreItem, player_, currentShow_, engine_);
    ReadScorePages_();
  }
  ShowFirstSong_();
  ConnectSignals();
}

bool MusicalMainController::LoadedMajorVersionShared_(int majorVersion) const {
  // Without a log file there is nothing to share.
  if (player_->GetChangelogFilename().empty()) return true;
  return CL::MajorVersionCountsAsShared(showFolder_, majorVersion, serviceLogMajors_);
}

void MusicalMainController::CheckEditPermission_() {
  try {
    if (showManager_->GetEditor()->ChangelogIsReadOnly()) {
      SetAdminPermission(false);
      onError("This show's data needs a newer version of the application. You can still play "
              "the music, but editing needs an upgrade to the latest version of the application.",
              "Upgrade to Edit");
    } else {
      SetAdminPermission(true);
    }
  } catch (...) {
    SetAdminPermission(false);
  }
}

void MusicalMainController::SetAdminPermission(bool admin) {
  permissions_.editPermission = admin;
  if (timeline_) timeline_->SetPermissions(permissions_);
  if (editController_) {
    emit editController_->AdminPermissionSet(admin);
    if (timeline_) timeline_->ResetItems_();
    // The edit controller's refresh rebuilds the timeline with the new flag.
    editController_->RefreshAfterEdit({}, true);
  } else if (timeline_) {
    timeline_->ResetItems_();
    timeline_->Refresh();
  }
  emit AdminPermissionSet(admin);
}

void MusicalMainController::SetPermissions(Permissions permissions) {
  permissions_ = permissions;
  SetAdminPermission(permissions.editPermission);
}

void MusicalMainController::StartOscServer() {
  if (!factory_->oscEnabled) return;
  oscServer_.reset();
  if (!oscSettings_.enabled) {
    if (player_) player_->DoOscProcessing(false);
    return;
  }
  try {
    auto processor = std::make_unique<vell::VellOscCallbacks>(player_, showName_.toStdString());
    connect(processor.get(), &vell::VellOscCallbacks::FadeRequested, this,
            [this](float fadeTime) { Fade_(static_cast<int>(fadeTime)); });
    connect(processor.get(), &vell::VellOscCallbacks::FadeToRequested, this,
            [this](float fadeTime, float target, bool) { FadeTo_(static_cast<int>(fadeTime), target); });
    connect(processor.get(), &vell::VellOscCallbacks::Notification, this, &MusicalMainController::LightOscLamp_);
    connect(processor.get(), &vell::VellOscCallbacks::RequestPlayQueudOscEvents, this,
            [this]() { Guarded_("OSC Event Error", [this] { PlayQueuedOscCommands(); }); });
    connect(processor.get(), &vell::VellOscCallbacks::NextMarkerRequested, this,
            [this]() { SeekNextMarkerRequested_(); onClearOscQueue(); });
    connect(processor.get(), &vell::VellOscCallbacks::PrevMarkerRequested, this,
            [this]() { SeekPrevMarkerRequested_(); onClearOscQueue(); });
    connect(processor.get(), &vell::VellOscCallbacks::PrevBarRequested, this,
            [this]() { SeekPrevBarRequested_(); onClearOscQueue(); });
    connect(processor.get(), &vell::VellOscCallbacks::NextBarRequested, this,
            [this]() { SeekNextBarRequested_(); onClearOscQueue(); });
    connect(processor.get(), &vell::VellOscCallbacks::PlayheadJumpRequested, this,
            &MusicalMainController::JumpPlayheadByTicks_);
    // A song the show cannot play is a show fault the music director must see, even when
    // a remote command asked for it.
    connect(processor.get(), &vell::VellOscCallbacks::PlaybackFailed, this,
            [this](const QString& asked, const QString& message) {
              onError(OperatorFailureText(asked.toStdString(), message.toStdString()), "Playback Error");
            });
    const auto port = static_cast<unsigned short>(oscSettings_.listenPort);
    oscServer_ = std::make_unique<vell::osc::OscServer>(port, std::move(processor));
    // A desk's transport lost in a flood changes the show: the operator must know,
    // without a dialog in the way of the next command.
    connect(oscServer_.get(), &vell::osc::OscServer::TransportCommandDropped, this, [this](const QString& address) {
      if (notices_)
        notices_->Open("OSC Commands Dropped",
                       "OSC commands came faster than the program could take them, and besides volume and step "
                       "commands, play, stop or song commands had to be dropped, the first of them " +
                           address.toStdString() +
                           ". Check what is playing. Further drops are counted on standard error.");
    });
    if (player_) {
      player_->SetOscControlDefaultPort(port);
      player_->DoOscProcessing(true);
    }
  } catch (const std::exception& e) {
    oscServer_.reset();
    onError(e.what(), "OSC Server Error");
  }
}

void MusicalMainController::ConnectOscCallback_() {
  if (!oscSender_) return;
  connect(oscSender_.get(), &vell::VellPlayerOscCallback::enqueueOscCommand, this,
          &MusicalMainController::onEnqueueOscCommand, Qt::UniqueConnection);
  connect(oscSender_.get(), &vell::VellPlayerOscCallback::dropQueuedOscCommands, this,
          &MusicalMainController::onClearOscQueue, Qt::UniqueConnection);
  connect(oscSender_.get(), &vell::VellPlayerOscCallback::OutgoingNotification, this,
          [this]() { InvokeOnStatusBanner_("highlightOscOutgoingNotice"); });
}

void MusicalMainController::LightOscLamp_() {
  // At most every 20 ms, however many commands came meanwhile: a flood of commands
  // must not cost a script call each. The last one still lights it.
  if (!oscLampDelay_) {
    oscLampDelay_ = new QTimer(this);
    oscLampDelay_->setSingleShot(true);
    oscLampDelay_->setInterval(20);
    connect(oscLampDelay_, &QTimer::timeout, this, [this] { InvokeOnStatusBanner_("highlightOscNotice"); });
  }
  if (!oscLampDelay_->isActive()) oscLampDelay_->start();
}

void MusicalMainController::InvokeOnStatusBanner_(const char* function) {
  if (auto* banner = GetQmlProperty("statusBannerControl").value<QObject*>())
    QMetaObject::invokeMethod(banner, function);
}

void MusicalMainController::LoadAndDisplayAlbumArtwork_() {
  if (!factory_->albumArtEnabled) return;
  const QString path =
      QDir(QString::fromStdString(showFolder_)).filePath("AlbumArtwork.jpg");
  if (QFileInfo::exists(path)) {
    SetQmlProperty("albumArtImageUrl", QUrl::fromLocalFile(path));
  } else {
    qDebug() << "Artwork file not found at:" << path;
    SetQmlProperty("albumArtImageUrl", QUrl());
    SetQmlProperty("showAlbumArtImage", false);
  }
}

void MusicalMainController::ApplySavedAudioSettings_() {
  try {
    const QString path = GetSettingsFilePath_();
    // Over an entry that is not a regular file (named by ReportSettingsNotRead_) the
    // settings keep their defaults and touch no file until it is removed.
    const bool readable = !vell::IsNonRegularEntry(path.toStdString());
    settings_ = std::make_shared<vell::AppSettings>(path);
    if (readable && QFileInfo::exists(path)) {
      settings_->Read();
      player_->SetOutputDeviceUid(settings_->GetDefaultOutputDeviceString().toUtf8().constData());
      player_->SetVolume(settings_->GetDefaultVolume(), 1);
    }
  } catch (const std::exception& e) {
    onError(OperatorFailureText("Setting the saved audio output", e.what()), "Error Setting Audio");
  }
}

void MusicalMainController::ShowDialog(const std::string& text, const std::string& title,
                                       int type) {
  ShowMessage_(StartupMessageQueue::Place::Raised, title, text,
               [this, type](const std::string& shownTitle, const std::string& shownText) {
                 return std::make_unique<DialogController>(shownText, shownTitle, type, GetQmlObject(), engine_);
               });
}

void MusicalMainController::ShowUpdateNotice(const std::string& text) {
  ShowMessage_(StartupMessageQueue::Place::UpdateNotice, "Files Were Updated", text,
               [this](const std::string& shownTitle, const std::string& shownText) {
                 return std::make_unique<DialogController>(shownText, shownTitle, 2, GetQmlObject(), engine_);
               });
}

bool MusicalMainController::CountOnOpenMessage_(const std::string& title, const std::string& text) {
  auto* open = lastDialog_ ? qobject_cast<QWindow*>(lastDialog_->GetQmlObject()) : nullptr;
  if (!open || !open->isVisible() || !lastMessage_ || !lastMessage_->Equals(title, text)) return false;
  ++lastMessage_->times;
  lastDialog_->SetQmlProperty("title", QString::fromStdString(lastMessage_->ShownTitle()));
  return true;
}

void MusicalMainController::ShowMessage_(StartupMessageQueue::Place place, const std::string& title,
                                         const std::string& text, const StartupMessageQueue::MakeDialog& makeDialog) {
  if (startupMessages_ && startupMessages_->Offer(place, title, text, makeDialog)) return;
  if (CountOnOpenMessage_(title, text)) return;
  // The new dialog takes the old one's place; the old window closes with it.
  lastDialog_ = makeDialog(title, text);
  lastMessage_ = CountedMessage{title, text};
  ReturnKeysWhenClosed_(lastDialog_->GetQmlObject());
}

// Without a window manager nothing activates the main window again when a dialog
// over it closes, and its keyboard shortcuts would stay dead until a click.
void MusicalMainController::ReturnKeysWhenClosed_(QObject* window) {
  auto* dialogWindow = qobject_cast<QWindow*>(window);
  if (!dialogWindow) return;
  connect(dialogWindow, &QWindow::visibleChanged, this, [this, dialogWindow](bool visible) {
    QWindow* target = qobject_cast<QWindow*>(GetQmlObject());
    // A notice over a manager window gives the keys back to that window.
    for (QmlController* manager : {static_cast<QmlController*>(oscManager_.get()),
                                   static_cast<QmlController*>(midiManager_.get())}) {
      auto* managerWindow = manager ? qobject_cast<QWindow*>(manager->GetQmlObject()) : nullptr;
      if (managerWindow && managerWindow != dialogWindow && managerWindow->isVisible())
        target = managerWindow;
    }
    QWindow* focus = QGuiApplication::focusWindow();
    if (!visible && target && target->isVisible() && (!focus || focus == dialogWindow))
      target->requestActivate();
  });
}

void MusicalMainController::onError(std::string message, std::string title) {
  // Whichever road an engine's failure took, the operator does not read its source line.
  ShowDialog(RichMessage(EscapeOutsideText(OperatorFailureText(std::string(), message))), title, 0);
}

void MusicalMainController::onInformation(std::string message, std::string title) {
  ShowDialog(RichMessage(EscapeOutsideText(message)), title, 2);
}

void MusicalMainController::performanceEssentialsClicked() { ShowPerformanceEssentials_(true); }

void MusicalMainController::ShowPerformanceEssentials_(bool forced) {
  if (!factory_->performanceEssentialsEnabled) return;
  // Turned off by the operator: not made at all, so it holds no place among the start's messages.
  if (!forced && settings_ && !settings_->ShouldShowDialog(kStartNoticeName)) return;
  // The dialog's styled text colours a link by a font tag inside it, not by a style.
  const std::string link = "<a href=\"%1\"><font color=\"#7fbfff\">%2</font></a>";
  auto anchor = [&](const char* url, const char* words) {
    return QString::fromStdString(link).arg(url, words).toStdString();
  };
  const std::string text =
      "Arbor|Deck is for PERFORMANCE PURPOSES ONLY.<br><br>"
      "Follow these " +
      anchor(kPerformanceEssentialsUrl, "performance essentials steps") +
      ":<br><br>"
      "1. Download the latest version of Arbor|Deck.<br>"
      "2. Test your show in Arbor|Deck at least two weeks before opening night.<br>"
      "3. Make sure to click \"Share\" to back up your edits.<br>"
      "4. Use a hard-wired audio output.<br>"
      "5. Restart your computer before every performance.<br>"
      "6. Disconnect from the internet/Wi-Fi during performances.<br><br>"
      "For more information, visit the " +
      anchor(kSupportCenterUrl, "VELL Support Center") + ".";
  const std::string title = "Welcome to " + factory_->displayName.toStdString();
  ShowMessage_(forced ? StartupMessageQueue::Place::Raised : StartupMessageQueue::Place::StartNotice, title, text,
               [this, forced](const std::string& shownTitle, const std::string& shownText) {
                 return std::make_unique<DialogController>(
                     shownText, shownTitle, 2, GetQmlObject(), engine_, settings_, false,
                     forced ? std::string() : std::string(kStartNoticeName), !forced, true, !forced,
                     "I have completed the performance essentials steps.");
               });
}

}  // namespace vell::qt
