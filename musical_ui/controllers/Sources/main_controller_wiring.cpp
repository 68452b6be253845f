// ConnectSignals: the one routine that connects the main window, the menu's
// controller and (when it joins) the edit controller to the main controller.
// Every connection is unique, so running it again adds only what is missing.

#include "edit_controller.h"
#include "musical_main_controller.h"
#include "player_factory.h"
#include "responsive_menu_controller.h"
#include "score_view_controller.h"

namespace vell::qt {

namespace {
// Qt signals carry requests from the window and the menu into the main controller's slots, and its
// playback and permission signals back out to them; the edit controller is tied both to the main
// controller and to the menu. ConnectSignals tests each optional party first and passes over the
// absent ones. Its connections carry kUnique, so Qt refuses a second one with the same sender,
// signal, receiver and slot. ConnectEditController_ makes plain connections instead, so it must
// run once for each edit controller.
constexpr auto kUnique = static_cast<Qt::ConnectionType>(Qt::AutoConnection | Qt::UniqueConnection);
}

// Makes no connection when wired_ is false or the window object is missing, so such a call has to
// be repeated later. Nothing here disconnects: Qt drops a connection when either end is destroyed,
// and a replacement object is connected by the next run.
void MusicalMainController::ConnectSignals() {
  if (!wired_.load()) return;
  QObject* window = GetQmlObject();
  if (!window) return;

  // The window is held as a plain QObject, so its signals can be named only as text. Such a
  // connect is checked at run time: a misspelt signature compiles, then yields a warning and no
  // connection.
  connect(window, SIGNAL(play()), this, SLOT(Play_()), kUnique);
  connect(window, SIGNAL(stop()), this, SLOT(Stop_()), kUnique);
  connect(window, SIGNAL(pause()), this, SLOT(PauseToggle_()), kUnique);
  connect(window, SIGNAL(fade(int)), this, SLOT(Fade_(int)), kUnique);
  connect(window, SIGNAL(continueFlow()), this, SLOT(ContinueFlow_()), kUnique);
  connect(window, SIGNAL(nextSong()), this, SLOT(NextSong_()), kUnique);
  connect(window, SIGNAL(prevSong()), this, SLOT(PrevSong_()), kUnique);
  connect(window, SIGNAL(jumpToBar(QString)), this, SLOT(JumpToBar_(QString)), kUnique);
  connect(window, SIGNAL(changelogManagerOpened()), this, SLOT(ShowChangelogManager_()), kUnique);
  connect(window, SIGNAL(exportChangelogClicked(QUrl)), this, SLOT(ExportChangelogRequested_(QUrl)),
          kUnique);

  // The edit tools (rows 24 to 34) and the edit controller (13, 40, 41).
  if (editController_) {
    // Until an edit controller exists this block is skipped, and a later run fills it in. Two of
    // the links go out to it and two bring its signals back.
    connect(this, &MusicalMainController::SignalAttaccaUpdate, editController_.get(),
            &EditController::TriggerAttaccaUpdate, kUnique);
    connect(editController_.get(), SIGNAL(EditButtonSignal(cmn::VellEvent*)), this,
            SLOT(onEditButton(cmn::VellEvent*)), kUnique);
    connect(this, &MusicalMainController::AdminPermissionSet, editController_.get(),
            &EditController::AdminPermissionSet, kUnique);
    // Row 23: the Playlist's attacca states.
    connect(editController_.get(), SIGNAL(AttaccaStateChanged(std::string,unsigned char)), this,
            SLOT(onAttaccaStageChanged(std::string,unsigned char)), kUnique);
  }
  connect(window, SIGNAL(caesuraButtonPressed(int)), this, SLOT(onCaesuraButton(int)), kUnique);
  connect(window, SIGNAL(markerButtonPressed(int)), this, SLOT(onMarkerButton(int)), kUnique);
  connect(window, SIGNAL(skipButtonPressed(int,int)), this, SLOT(onSkipButton(int,int)), kUnique);
  connect(window, SIGNAL(vampButtonPressed(int,int)), this, SLOT(onVampButton(int,int)), kUnique);
  connect(window, SIGNAL(cutButtonPressed(int,int)), this, SLOT(onCutButton(int,int)), kUnique);
  connect(window, SIGNAL(transposeButtonPressed(int,int)), this, SLOT(onTransposeButton(int,int)),
          kUnique);
  connect(window, SIGNAL(tempoButtonPressed(int,int)), this, SLOT(onTempoButton(int,int)), kUnique);
  connect(window, SIGNAL(repeatButtonPressed(int,int)), this, SLOT(onRepeatButton(int,int)), kUnique);
  connect(window, SIGNAL(clickButtonPressed(int,int)), this, SLOT(onClickButton(int,int)), kUnique);
  // The flag is read on each run: turning it on later takes effect at the next run, and turning it
  // off does not remove a link already made.
  if (factory_->oscEnabled)
    connect(window, SIGNAL(oscButtonPressed(int)), this, SLOT(onOscButton(int)), kUnique);
  connect(window, SIGNAL(outputPathsOpened()), this, SLOT(ShowOutputPaths_()), kUnique);

  // A page click into a song that cannot be played.
  if (scoreView_) connect(scoreView_.get(), &QmlController::error, this, &MusicalMainController::onError, kUnique);

  if (menu_) {
    connect(menu_.get(), &ResponsiveMenuController::getLatestChangelogClicked, this,
            &MusicalMainController::GetLatestLogClicked_, kUnique);
  }

  connect(this, SIGNAL(PlayStarted()), window, SIGNAL(playStarted()), kUnique);
  connect(this, SIGNAL(Stopped()), window, SIGNAL(stopped()), kUnique);
  connect(this, SIGNAL(Paused()), window, SIGNAL(paused()), kUnique);
  connect(this, SIGNAL(Fading()), window, SIGNAL(fading()), kUnique);
  connect(this, SIGNAL(JumpToBarResult(bool)), window, SIGNAL(jumpToBarResult(bool)), kUnique);
  // The controller listens to itself. With an automatic connection, an emission from another
  // thread is queued to the thread this object lives in, so FadeComplete_ runs there.
  connect(this, SIGNAL(FadeComplete(bool)), this, SLOT(FadeComplete_(bool)), kUnique);

  if (QObject* editBar = FindQmlChild("editBar")) {
    connect(editBar, SIGNAL(saveButton()), this, SLOT(onSaveButton()), kUnique);
    connect(editBar, SIGNAL(shareButton()), this, SLOT(onSaveAndUploadButton()), kUnique);
  }
  connect(window, SIGNAL(closing(QQuickCloseEvent*)), this, SLOT(WindowClosing_()), kUnique);
  // One AdminPermissionSet emission can reach three receivers: the edit controller above, the
  // window here and the menu below.
  connect(this, SIGNAL(AdminPermissionSet(bool)), window, SIGNAL(setAdminPermission(bool)),
          kUnique);
  if (menu_) {
    connect(this, SIGNAL(AdminPermissionSet(bool)), menu_.get(), SLOT(SetAdminPermission(bool)),
            kUnique);
  }

  // Everything below needs the menu. A new connection that does not involve it belongs above this
  // return, or it would be left out while there is no menu.
  if (!menu_) return;
  ResponsiveMenuController* menu = menu_.get();
  using M = MusicalMainController;
  using R = ResponsiveMenuController;
  connect(menu, &R::StopRequested, this, &M::Stop_, kUnique);
  connect(menu, &R::PlayPauseRequested, this, &M::PauseToggleSlot_, kUnique);
  connect(menu, &R::ContinuePlayRequested, this, &M::ContinuePlay_, kUnique);
  // Qt calls the slots of one signal in the order they were connected. In this pair and the four
  // after it, the move therefore comes before onClearOscQueue when both are delivered directly, so
  // keep the order of the lines.
  connect(menu, &R::JumpToBarStartRequested, this, &M::JumpToBarStartRequested, kUnique);
  connect(menu, &R::JumpToBarStartRequested, this, &M::onClearOscQueue, kUnique);
  connect(menu, &R::SeekNextMarkerRequested, this, &M::SeekNextMarkerRequested_, kUnique);
  connect(menu, &R::SeekNextMarkerRequested, this, &M::onClearOscQueue, kUnique);
  connect(menu, &R::SeekPrevMarkerRequested, this, &M::SeekPrevMarkerRequested_, kUnique);
  connect(menu, &R::SeekPrevMarkerRequested, this, &M::onClearOscQueue, kUnique);
  connect(menu, &R::SeekNextBarRequested, this, &M::SeekNextBarRequested_, kUnique);
  connect(menu, &R::SeekNextBarRequested, this, &M::onClearOscQueue, kUnique);
  connect(menu, &R::SeekPrevBarRequested, this, &M::SeekPrevBarRequested_, kUnique);
  connect(menu, &R::SeekPrevBarRequested, this, &M::onClearOscQueue, kUnique);
  connect(menu, &R::ZoomInRequested, this, &M::ZoomInRequested_, kUnique);
  connect(menu, &R::ZoomOutRequested, this, &M::ZoomOutRequested_, kUnique);
  connect(menu, &R::saveRequested, this, &M::onSaveButton, kUnique);
  connect(menu, &R::shareRequested, this, &M::onSaveAndUploadButton, kUnique);
  connect(menu, &R::performanceEssentialsClicked, this, &M::performanceEssentialsClicked, kUnique);
  connect(menu, &R::audioManagerClicked, this, &M::ShowAudioManager_, kUnique);
  connect(menu, &R::ViewPastLogsRequested, this, &M::ShowChangelogManager_, kUnique);
  connect(menu, &R::ExportChangelogClicked, this, &M::ExportChangelogRequested_, kUnique);
  connect(menu, &R::midiCommandsClicked, this, &M::ShowMidiManager_, kUnique);
  if (factory_->oscEnabled)
    connect(menu, &R::oscManagerClicked, this, &M::ShowOscManager_, kUnique);
  connect(menu, &R::selectAllRequested, this, &M::onSelectAllRequested_, kUnique);
  connect(menu, &R::AboutOpening, this, &M::MakeAboutWindow_, kUnique);
  // These links join the menu and the edit controller directly, so they need both: undo and redo
  // state flows to the menu, while undo, redo and delete requests flow back.
  if (editController_) {
    EditController* edit = editController_.get();
    connect(edit, &EditController::UpdateUndoRedoState, menu, &R::UpdateUndoRedoState, kUnique);
    connect(menu, &R::UndoRequested, edit, &EditController::UndoRequested, kUnique);
    connect(menu, &R::RedoRequested, edit, &EditController::RedoRequested, kUnique);
    connect(menu, &R::DeleteRequested, edit, &EditController::DeleteRequested, kUnique);
  }
}

// Step 19 of the show's rebuild: the edit controller's reports reach the
// window's dialogs; everything else is wired by ConnectSignals.
void MusicalMainController::ConnectEditController_() {
  // editController_ must be set before the call. A second call for the same object would double
  // each link: one error would then run onError twice.
  EditController* edit = editController_.get();
  connect(edit, &QmlController::error, this, &MusicalMainController::onError);
  connect(edit, &QmlController::information, this, &MusicalMainController::onInformation);
  // A row chosen in the event or marker list is marked on the timeline.
  connect(edit, SIGNAL(EventItemChangedSignal(EventInfoItem)), this,
          SLOT(onEventItemChanged(EventInfoItem)));
  connect(edit, SIGNAL(MarkerItemChangedSignal(MarkerInfoItem)), this,
          SLOT(onMarkerItemChanged(MarkerInfoItem)));
  // Comes after the connects, so that a report raised during this call already has its receiver.
  edit->UpdateLogVersionText();
}

}  // namespace vell::qt
