// The edit controller over the real edit panel and the real player on the demo
// show. The player is the product's own, made through the same constructor,
// with a few calls that can be made to fail once (or always) so that every
// slot's failure path is seen: one dialog, the views rebuilt, no edit lost.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cl/editor.h"
#include "cl/events.h"
#include "edit_controller.h"
#include "edit_model.h"
#include "info_item_meta_types.h"
#include "notify/callback_dispatcher.h"
#include "permissions.h"
#include "qml_window.h"
#include "shell_environment.h"
#include "show_manager.h"
#include "timeline_edit_controller.h"
#include "vell_player/ad2_audio_interface.h"

using namespace shell_test;

namespace {

// The product's player; an armed call throws (once, or every time).
class ArmedPlayer : public vell::Ad2AudioInterface {
 public:
  using vell::Ad2AudioInterface::Ad2AudioInterface;
  // None is the resting state; the other values each name one override below that can be made to
  // throw.
  enum class Call { None, Reload, PanelEvents, Seek, Markers };
  // There is one slot, so a new call replaces whatever was armed before. Arm(Call::None) disarms
  // the player, and because always defaults to false it also ends an earlier "every time" arming.
  void Arm(Call call, bool always = false) {
    armed_ = call;
    always_ = always;
  }

  // As in the other overrides, Fire comes before the base call, so an injected failure leaves the
  // real player's work unstarted rather than half done.
  void LoadNewChangeLog() override {
    Fire(Call::Reload);
    Ad2AudioInterface::LoadNewChangeLog();
  }
  std::vector<std::unique_ptr<cmn::VellEvent>> GetChangeLogPanelEvents() override {
    Fire(Call::PanelEvents);
    return Ad2AudioInterface::GetChangeLogPanelEvents();
  }
  void Seek(unsigned int tick) override {
    Fire(Call::Seek);
    Ad2AudioInterface::Seek(tick);
  }
  std::vector<cmn::VellEvent*> GetMarkers(const std::string& songNumber) override {
    Fire(Call::Markers);
    return Ad2AudioInterface::GetMarkers(songNumber);
  }

 private:
  // A one-shot fault is cleared before the throw, so the same call succeeds when the controller
  // rebuilds its views afterwards. After Arm(Call::Reload) the first LoadNewChangeLog throws and
  // the second reaches the real player; with always set, both throw.
  void Fire(Call call) {
    if (armed_ != call) return;
    if (!always_) armed_ = Call::None;
    throw std::runtime_error("the player could not read its log");
  }
  Call armed_ = Call::None;
  bool always_ = false;
};

class EditControllerOnTheDemoShow : public ::testing::Test {
 public:  // the failure table's steps reach in
  // The failure table calls this again on the same fixture object, so it must replace whatever an
  // earlier round left behind, including the recorded errors.
  void SetUp() override {
    errors.clear();
    vell::qt::RegisterInfoItemMetaTypes();
    installation = std::make_unique<Installation>();
    // armed and player share one object: armed is kept for arming faults, player is the interface
    // that the show manager and the controller are given.
    armed = std::make_shared<ArmedPlayer>(installation->ShowFolder().toStdString(),
                                          installation->DataFolder().toStdString(), nullptr);
    player = armed;
    show = std::make_shared<vell::ShowManager>(player);
    model = std::make_shared<vell::qt::EditModel>(show, true);
    // The fixture's engine outlives the table's repeated set-ups: its import path is added once.
    if (!engine.importPathList().contains(QStringLiteral("qrc:/qt/qml"))) PrepareEngine(engine);
    // The panel takes its theme from the window that holds it; here the engine gives it.
    theme = Create(engine, "qrc:/qt/qml/com/brindlewick/vell_ui/qml/VellTheme.qml");
    // Set before the panel is created, so that its bindings find the theme when they are first
    // evaluated.
    engine.rootContext()->setContextProperty("theme", theme.get());
    root = Create(engine, "qrc:/qt/qml/com/brindlewick/musical_ui/qml/EditPanel.qml");
    ASSERT_NE(root, nullptr);
    panel = root.get();
    permissions.editPermission = true;
    edit = std::make_unique<vell::qt::EditController>(&engine, show, model, player, panel, permissions, true);
    // Connected before the first song is selected, so an error raised by that selection is
    // recorded too. Title and message are joined as "title: message", which is why the table's
    // expected texts begin with "Edit Failed: ".
    QObject::connect(edit.get(), &vell::qt::QmlController::error,
                     [this](std::string message, std::string title) { errors.push_back(title + ": " + message); });
    edit->SelectSong(player->GetCurrentSongNumber());
  }
  // The controller goes first, because it was given raw pointers to the panel and the engine. The
  // player is shut down after its other users are released, and is null if SetUp stopped before
  // making it. The installation is left alone here, so its folders still exist while the player
  // shuts down.
  void TearDown() override {
    edit.reset();
    root.reset();
    theme.reset();
    model.reset();
    show.reset();
    armed.reset();
    if (player) player->Shutdown();
    player.reset();
  }
  CL::Editor* Editor() { return show->GetEditor(); }
  // Reads the editor's log rather than the model's rows, so the answer holds even when a failed
  // rebuild has left the rows empty.
  size_t Count(unsigned char code) {
    return Editor()->GetSongLog(player->GetCurrentSongNumber()).GetEventsByCode(code).size();
  }
  // Gives the tick of the bar's first beat. The bar is matched as text, and an unknown bar gives
  // 0, the same value as a bar starting at tick 0, so callers must name a bar the song has.
  unsigned int BarTick(const std::string& bar) {
    for (const TL::BarsBeats& record : player->GetBarsBeats(player->GetCurrentSongNumber(), true))
      if (record.bar_number() == bar && record.beat == 1) return record.tick;
    return 0;
  }
  // Goes through the controller's slot, as a selection made outside it would, instead of setting
  // the model directly. With no row of that code, the current selection stays as it is.
  void SelectFirstRowOf(unsigned char code) {
    for (const auto& row : model->editRows)
      if (row->code() == code) {
        edit->onVellEditSelectedExternally(row.get());
        return;
      }
  }
  QObject* BarButton(const char* name) { return Child(root.get(), name); }

  std::unique_ptr<Installation> installation;
  std::shared_ptr<ArmedPlayer> armed;
  std::shared_ptr<Interface> player;
  std::shared_ptr<vell::ShowManager> show;
  std::shared_ptr<vell::qt::EditModel> model;
  QQmlEngine engine;
  std::unique_ptr<QObject> theme;
  std::unique_ptr<QObject> root;
  QObject* panel = nullptr;
  Permissions permissions;
  std::unique_ptr<vell::qt::EditController> edit;
  std::vector<std::string> errors;
};

struct FailingSlot {
  const char* name;
  ArmedPlayer::Call fault;
  // May be null. It runs before the fault is armed, so its own player calls cannot use up the
  // one-shot failure.
  std::function<void(EditControllerOnTheDemoShow&)> prepare;
  std::function<void(EditControllerOnTheDemoShow&)> run;
  const char* shown;  // the start of the dialog's text
  bool logChanged;    // the editor changed the log before the failure
};

TEST_F(EditControllerOnTheDemoShow, everySlotThatFailsShowsOneDialogAndRebuildsTheViews) {
  using T = EditControllerOnTheDemoShow;
  using C = ArmedPlayer::Call;
  const FailingSlot failing[] = {
      {"delete", C::Reload, [](T& t) { t.SelectFirstRowOf('B'); }, [](T& t) { t.edit->DeleteRequested(); },
       "Edit Failed: The edit could not be completed because: ", true},
      {"undo", C::Markers,
       [](T& t) {
         // Added straight to the editor, so there is history to undo without going through the
         // controller's own add slot.
         t.Editor()->AddEvent(CL::Marker(t.BarTick("3"), "undo me", "undo-me"));
       },
       [](T& t) { t.edit->UndoRequested(); }, "Edit Failed: The edit could not be completed because: ", true},
      {"redo", C::PanelEvents,
       [](T& t) {
         // Adding the cut and undoing it leaves exactly the state that a redo needs.
         t.Editor()->AddEvent(CL::Cut(t.BarTick("3"), t.BarTick("4"), "redo-me"));
         t.Editor()->Undo();
       },
       [](T& t) { t.edit->RedoRequested(); }, "Edit Failed: The edit could not be completed because: ", true},
      {"refresh", C::Reload, nullptr, [](T& t) { t.edit->RefreshAfterEdit({}, false); },
       "Edit Failed: The edit could not be completed because: ", false},
      {"marker row", C::Seek, nullptr,
       [](T& t) { QMetaObject::invokeMethod(t.edit.get(), "OnMarkerSelected_", Q_ARG(int, 0)); },
       "Edit Failed: The edit could not be completed because: ", false},
      {"add", C::Reload, nullptr,
       [](T& t) { t.edit->onVellMakeEvent(CL::Marker(t.BarTick("4"), "new", "new-marker")); },
       "Edit Failed: The edit could not be made on this song. ", true},
  };
  bool first = true;
  for (const FailingSlot& slot : failing) {
    SCOPED_TRACE(slot.name);
    // The test framework has already run SetUp for the first row; later rows need a fresh show,
    // because the row before may have changed the log.
    if (!first) {
      TearDown();
      SetUp();
      // A failed ASSERT inside SetUp returns from SetUp alone, so the loop has to check for it
      // before using a half-built fixture.
      if (HasFatalFailure()) return;
    }
    first = false;
    if (slot.prepare) slot.prepare(*this);
    // Cleared after prepare, so a save mark found later was set by the slot under test.
    model->SetNeedsSave(false);
    model->SetNeedsUpload(false);
    armed->Arm(slot.fault);
    slot.run(*this);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 is a prefix test: it gives 0 when the text starts with slot.shown, and
    // npos otherwise.
    EXPECT_EQ(errors[0].rfind(slot.shown, 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("the player could not read its log"), std::string::npos);
    EXPECT_FALSE(model->editRows.empty()) << "the views are rebuilt";
    if (slot.logChanged) {
      EXPECT_TRUE(model->needsSave) << "a made edit stays marked for save";
    }
  }
}

TEST_F(EditControllerOnTheDemoShow, aRebuildThatFailsAgainIsLoggedWithoutASecondDialog) {
  SelectFirstRowOf('B');
  // Armed for every call, so the reload fails during the delete and again during the rebuild that
  // follows it.
  armed->Arm(ArmedPlayer::Call::Reload, true);
  edit->DeleteRequested();
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(model->editRows.empty()) << "rows stay empty rather than stale";
  EXPECT_EQ(model->selection, nullptr);
  armed->Arm(ArmedPlayer::Call::None);
  EXPECT_EQ(Count('B'), 0u) << "the delete itself was made";
  EXPECT_TRUE(model->needsSave);
}

TEST_F(EditControllerOnTheDemoShow, deleteWithoutASelectionAndUndoWithoutHistoryChangeNothing) {
  // Starts from a clear mark, so the check below shows that none of the three requests set it.
  model->SetNeedsSave(false);
  const size_t events = Editor()->GetSongLog(player->GetCurrentSongNumber()).size();
  edit->DeleteRequested();
  edit->UndoRequested();
  edit->RedoRequested();
  EXPECT_EQ(Editor()->GetSongLog(player->GetCurrentSongNumber()).size(), events);
  EXPECT_FALSE(model->needsSave);
  EXPECT_TRUE(errors.empty());
}

TEST_F(EditControllerOnTheDemoShow, aMarkerRowClickSeeksAndSelectsEvenWithoutThePermission) {
  permissions.editPermission = false;
  emit edit->AdminPermissionSet(false);
  ASSERT_FALSE(model->markerRows.empty());
  const unsigned tick = model->markerRows[0]->abs_time();
  QMetaObject::invokeMethod(panel, "markerSelected", Q_ARG(int, 0));
  EXPECT_EQ(model->selection, model->markerRows[0]);
  // The player's position is polled, since the seek need not have taken effect when the signal
  // returns.
  EXPECT_TRUE(WaitFor([&] { return player->GetTickIndex() == tick; }, 3000));
  // A list row chosen without the permission selects nothing.
  int row = 0;
  // Drops the marker selected above; otherwise the null check below could not tell that the list
  // row was refused.
  model->SelectEvent(nullptr);
  notify::callbackDispatcher.Notify(notify::names::EVT_CHANGE_LOG_PANEL_SELECTED, &row);
  EXPECT_EQ(model->selection, nullptr);
  EXPECT_FALSE(BarButton("edit_edit")->property("enabled").toBool());
}

TEST_F(EditControllerOnTheDemoShow, theBarFollowsPermissionSelectionAndMarks) {
  auto enabled = [this](const char* name) { return BarButton(name)->property("enabled").toBool(); };
  emit edit->AdminPermissionSet(true);
  EXPECT_FALSE(enabled("edit_edit"));
  SelectFirstRowOf('@');
  EXPECT_TRUE(enabled("edit_edit"));
  EXPECT_TRUE(enabled("edit_delete"));
  // The steps below walk the two marks: a modified log enables save and share, saving clears save
  // alone, and sharing then clears share.
  edit->Toolbar()->MarkChangeLogModified();
  EXPECT_TRUE(enabled("edit_save"));
  EXPECT_TRUE(enabled("edit_share"));
  edit->Toolbar()->MarkSaved();
  EXPECT_FALSE(enabled("edit_save"));
  EXPECT_TRUE(enabled("edit_share")) << "a saved log still waits for its share";
  edit->OnChangeLogShared();
  EXPECT_FALSE(enabled("edit_share"));
  EXPECT_TRUE(panel->property("logVersionText").toString().startsWith("Log v"));

  edit->Toolbar()->MarkChangeLogModified();
  QMetaObject::invokeMethod(BarButton("edit_save"), "clicked");
  EXPECT_FALSE(enabled("edit_save")) << "a press of save switches it off until the next refresh";

  // Connected this late so that it records just the reports that follow the loss of permission;
  // the last one is the state that counts.
  std::vector<std::vector<bool>> reported;
  QObject::connect(edit.get(), &vell::qt::EditController::UpdateUndoRedoState,
                   [&](bool u, bool r, bool s, bool sh) { reported.push_back({u, r, s, sh}); });
  emit edit->AdminPermissionSet(false);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), (std::vector<bool>{false, false, false, false}));
  for (const char* name : {"edit_edit", "edit_delete", "undo", "redo", "edit_save", "edit_share"})
    EXPECT_FALSE(enabled(name)) << name;
}

TEST_F(EditControllerOnTheDemoShow, aRefreshWithOnlyMarkerCodesLeavesTheEditRowsAlone) {
  // Kept for comparing addresses: a rebuild makes new row objects, so an unchanged address means
  // that the list was left alone.
  const auto* firstRow = model->editRows.empty() ? nullptr : model->editRows.front().get();
  ASSERT_NE(firstRow, nullptr);
  // The codes passed in decide which lists are rebuilt: {'E'} touches markers and keeps the edit
  // rows, while {'L'} below replaces them.
  edit->RefreshAfterEdit({'E'}, true);
  EXPECT_EQ(model->editRows.front().get(), firstRow) << "no edit-list rebuild for markers only";
  edit->RefreshAfterEdit({'L'}, true);
  EXPECT_NE(model->editRows.front().get(), firstRow);
}

}  // namespace
