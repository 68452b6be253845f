// The OSC Manager, its destination editor and the MIDI Manager in the real
// program on the demo show: opened from the keyboard, driven by clicks and keys,
// checked on what the operator sees, on the player and on the wire. MIDI comes
// from an in-process MIDI system with two inputs.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSet>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QUrl>

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cl/editor.h"
#include "cl/records.h"
#include "midi_manager_command_controller.h"
#include "midi_manager_controller.h"
#include "network_list_model.h"
#include "osc_manager_controller.h"
#include "osc_settings.h"
#include "shell_on_demo_show_fixture.h"
#include "sink_recorder.h"
#include "../support/stderr_capture.h"
#include "vell_player/midi.h"

using namespace shell_test;

namespace {

// Drives the OSC and MIDI Managers of the running shell as an operator would, opening them by
// shortcut and working them with clicks and keys. Destination edits stay in the OSC Manager's own
// model until its OK button passes them to the player, writes the settings file and moves the
// listening server; MIDI rows instead act on the player as soon as a message is learned or
// completely picked. Tests therefore compare the windows with the player, the files in the data
// folder and the datagrams that arrive. Tests that restart or reload the shell first release their
// own hold on the player. A second fixture at the end repeats a learn through the ALSA sequencer.
constexpr const char* kKeys = "Test Keys";
// An input name with markup: it must show as it stands.
constexpr const char* kPedal = "<i>Pedal</i>";

// Adds window helpers and a controllable MIDI system to the demo show fixture. Opening the OSC
// Manager again replaces its window, so tests keep the pointer that the latest opening returned.
class ManagerWindows : public ShellOnTheDemoShow {
 protected:
  // Must run before the launcher takes over the factory. The test keeps a share of the MIDI system
  // so that it can send messages into the one the player listens to. The order of the names fixes
  // the source indices: kKeys is 0 and kPedal is 1.
  void PrepareFactory(vell::qt::ArborDeckPlayerFactory& factory) override {
    midi = std::make_shared<vell::midi::InProcessMidiSystem>(std::vector<std::string>{kKeys, kPedal});
    factory.playerOptions.midiSystem = midi;
  }

  // The test's own hold on the player is dropped first, so that it does not keep the player alive
  // while the base class takes the shell down.
  void TearDown() override {
    player.reset();
    ShellOnTheDemoShow::TearDown();
  }

  // ---- OSC Manager ----------------------------------------------------------
  QQuickWindow* OpenOscManager() {
    window->requestActivate();
    QTest::keyClick(window, Qt::Key_O, Qt::ShiftModifier | Qt::ControlModifier);
    QQuickWindow* manager = nullptr;
    // The controller is looked up afresh at each poll, because it may not exist until the shortcut
    // has been handled. If none appears in time the result is null, which the tests assert
    // against.
    WaitFor([&] {
      manager = main->GetOscManager()
                    ? qobject_cast<QQuickWindow*>(main->GetOscManager()->GetQmlObject())
                    : nullptr;
      return manager && manager->isVisible();
    });
    if (manager) EXPECT_TRUE(QTest::qWaitForWindowExposed(manager));
    return manager;
  }
  // The editor belongs to the manager's window and can be reached before it is shown, so callers
  // wait for it to become visible rather than for the pointer.
  QQuickWindow* Editor(QQuickWindow* manager) {
    return qobject_cast<QQuickWindow*>(manager->property("networkEditor").value<QObject*>());
  }
  // Valid only after the OSC Manager has been opened, since the model hangs on its controller.
  vell::NetworkListModel* Model() { return main->GetOscManager()->NetworkModel(); }
  // The texts the destination list shows, row by row: "first | second".
  static QStringList ShownRows(QQuickWindow* manager) {
    auto* list = qobject_cast<QQuickItem*>(Child(manager, "networkList"));
    QStringList rows;
    const int count = list->property("count").toInt();
    for (int row = 0; row < count; ++row) {
      QQuickItem* item = nullptr;
      QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
      // The texts come from the row items and not from the model, so this shows what is displayed.
      // A row without an item is left out, so a position in the result matches the row number only
      // if the rows before it have items.
      if (!item) continue;
      QObject* first = item->findChild<QObject*>("firstText");
      QObject* second = item->findChild<QObject*>("secondText");
      rows << first->property("text").toString() + " | " + second->property("text").toString();
    }
    return rows;
  }
  void SelectRow(QQuickWindow* manager, int row) {
    auto* list = qobject_cast<QQuickItem*>(Child(manager, "networkList"));
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
    ASSERT_NE(item, nullptr);
    // Selection goes through a real click, because the Edit and Delete buttons act on the list's
    // current row. A failed assertion in this helper ends the helper, not the calling test.
    Click(manager, item);
    ASSERT_EQ(list->property("currentIndex").toInt(), row);
  }
  // Replaces a field's text as a user does: click, select all, type.
  static void Type(QQuickWindow* target, QObject* field, const QString& text) {
    // Some fields wrap their text input in an outer item and others take the click themselves, so
    // the inner input is used where there is one.
    QObject* input = field->findChild<QObject*>("inputField");
    Click(target, input ? input : field);
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    // Typing replaces the selected text, but an empty string types nothing, so the selection has
    // to be deleted explicitly.
    if (text.isEmpty())
      QTest::keyClick(target, Qt::Key_Delete);
    else
      for (QChar c : text) QTest::keyClick(target, c.toLatin1());
  }
  // For input that the editor accepts. A refused entry leaves the editor open, and the wait then
  // fails.
  void ConfirmEditor(QQuickWindow* editor) {
    QObject* ok = Child(editor, "okButton");
    Click(editor, ok);
    ASSERT_TRUE(WaitFor([&] { return !editor->isVisible(); }));
  }
  // Writes the destinations through the show's editor and then has the player load the change, so
  // that player->GetNetworks() agrees. The tests call it before opening the OSC Manager, which
  // then lists these destinations.
  void StoreNetworks(const CL::NetworkPathVectorT& networks) {
    main->GetEditModel()->show->PauseAndGetEditor()->UpdateNetworks(networks);
    player->LoadNewChangeLog();
  }
  QString OscSettingsPath() const { return QDir(installation->DataFolder()).filePath("osc_settings.vell"); }

  // ---- MIDI Manager ---------------------------------------------------------
  QQuickWindow* OpenMidiManager() {
    window->requestActivate();
    QTest::keyClick(window, Qt::Key_M, Qt::ShiftModifier | Qt::ControlModifier);
    QQuickWindow* manager = nullptr;
    WaitFor([&] {
      manager = main->GetMidiManager()
                    ? qobject_cast<QQuickWindow*>(main->GetMidiManager()->GetQmlObject())
                    : nullptr;
      return manager && manager->isVisible();
    });
    if (manager) EXPECT_TRUE(QTest::qWaitForWindowExposed(manager));
    return manager;
  }
  vell::qt::MidiManagerCommandController* Row(int commandId) {
    // Rows are found by command id, so their order in the window does not matter. An id without a
    // row gives null, which RowItem does not check, so it must be given a listed id.
    for (const auto& row : main->GetMidiManager()->Rows())
      if (row->CommandId() == commandId) return row.get();
    return nullptr;
  }
  QObject* RowItem(int commandId) { return Row(commandId)->GetQmlObject(); }
  static QString Shown(QObject* rowItem, const char* picker) {
    return Child(rowItem, picker)->property("displayText").toString();
  }
  static QColor Lamp(QObject* rowItem) {
    return Child(rowItem, "learnIndicator")->property("color").value<QColor>();
  }
  // Picks entry `index` of a picker from the keyboard: open, arrow down, Return.
  static void Pick(QQuickWindow* manager, QObject* picker, int index) {
    Click(manager, Child(picker, "comboControl"));
    ASSERT_TRUE(WaitFor([&] { return Child(picker, "comboPopup")->property("opened").toBool(); }));
    // Pressing Up once per entry reaches the first entry from wherever the highlight stood. For
    // entry 1 of 2 that makes two Up and one Down.
    const int count = picker->property("count").toInt();
    for (int step = 0; step < count; ++step) QTest::keyClick(manager, Qt::Key_Up);  // to the first entry
    for (int step = 0; step < index; ++step) QTest::keyClick(manager, Qt::Key_Down);
    QTest::keyClick(manager, Qt::Key_Return);
    // Waits until the pop-up is really gone and not just closing, so that the next click reaches
    // the window beneath it.
    ASSERT_TRUE(WaitFor([&] { return !Child(picker, "comboPopup")->property("visible").toBool(); }));
  }
  // Compares the whole stored message: the status without its channel bits, the channel counted
  // from 0, and the first data byte. A command that has learned nothing is simply not equal.
  bool Learned(unsigned char commandId, midi_commands::LearnedCommand expected) {
    const auto learned = player->GetLearnedCommands();
    auto found = learned.find(commandId);
    return found != learned.end() && found->second == expected;
  }
  bool HasLearned(unsigned char commandId) { return player->GetLearnedCommands().count(commandId) > 0; }

  // Shared with the player through the factory's options. The restart test replaces it with one
  // that offers other inputs.
  std::shared_ptr<vell::midi::InProcessMidiSystem> midi;
};

// The lamp is sky blue while its row is learning, lawn green once a learn has ended with a message
// in force, and dim grey when there has been no learn or it ended without one.
const QColor kSkyBlue("#87CEEB");
const QColor kLampOn("lawngreen");
const QColor kLampOff("dimgray");

// ---- destinations -------------------------------------------------------------

TEST_F(ManagerWindows, newNetworkAddsTheDefaultDestinationAndReadsItsPortAsQmlDoes) {
  QQuickWindow* manager = OpenOscManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->title(), "OSC Manager");
  const int before = Model()->rowCount();
  ASSERT_EQ(before, static_cast<int>(player->GetNetworks().size()));

  struct Case {
    const char* typed;  // nullptr: the port is left as the editor shows it
    int port;
  };
  // The middle case shows how typed text is read: surrounding spaces are dropped and the fraction
  // is cut off, so " 12.9 " becomes 12. 65535 is the highest port the editor takes.
  const Case cases[] = {{nullptr, 8000}, {" 12.9 ", 12}, {"65535", 65535}};
  QStringList ids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "(as shown)");
    Click(manager, Child(manager, "newNetworkButton"));
    QQuickWindow* editor = Editor(manager);
    ASSERT_TRUE(WaitFor([&] { return editor->isVisible(); }));
    EXPECT_EQ(editor->title(), "Create Network Destination");
    EXPECT_EQ(Child(editor, "portField")->property("text").toString(), "8000")
        << "every opening shows the defaults again";
    EXPECT_EQ(Child(editor, "nameField")->property("text").toString(), "New Network Destination");
    if (c.typed) Type(editor, Child(editor, "portField"), c.typed);
    ConfirmEditor(editor);

    // A new destination is appended, so it is found in the last row.
    const int last = Model()->rowCount() - 1;
    EXPECT_EQ(Model()->dataStr(last, "port").toInt(), c.port);
    const QString shown = "New Network Destination | 127.0.0.1:" + QString::number(c.port) + ", UDP";
    // The model has the row at once, but the list makes the item that shows it later, so the
    // display is awaited.
    EXPECT_TRUE(WaitFor([&] { return ShownRows(manager).value(last) == shown; }))
        << ShownRows(manager).value(last).toStdString();
    ids << Model()->dataStr(last, "networkId").toString();
  }
  EXPECT_EQ(Model()->rowCount(), before + 3);
  // The number continues from the count of stored destinations: with the demo's single one, the
  // first new id is NETWORK1.
  EXPECT_EQ(ids.value(0), "NETWORK" + QString::number(before)) << "the first free id";
  EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 3);
  EXPECT_EQ(player->GetNetworks().size(), static_cast<size_t>(before)) << "nothing reaches the player before OK";
}

struct DestinationInput {
  const char* address;
  const char* port;
  bool addressRefused;
  bool portRefused;
};

// Lets the test framework print a case as readable text in a failure trace. It has to stand in the
// same namespace as the type to be found.
std::ostream& operator<<(std::ostream& out, const DestinationInput& input) {
  return out << "\"" << input.address << "\" port \"" << input.port << "\"";
}

// The reason shown beside a field of the editor; "" for none.
QString Reason(QQuickWindow* editor, const char* name) {
  QObject* reason = editor->findChild<QObject*>(name);
  // A hidden reason counts as none, whatever text it may still hold.
  return reason && reason->property("visible").toBool() ? reason->property("text").toString() : QString();
}

TEST_F(ManagerWindows, theEditorTakesOnlyAnIpAddressAndAPortFromOneTo65535AndKeepsWhatWasTyped) {
  QQuickWindow* manager = OpenOscManager();
  ASSERT_NE(manager, nullptr);
  // The accepted addresses cover shortened IPv6, an IPv4 address inside IPv6 and an interface
  // suffix. The refused ones each break one rule: a part above 255, too few parts, a leading zero,
  // nine groups, two gaps, a host name or nothing at all. The large port is 2^32 + 8000, so a
  // conversion that kept only 32 bits would take it.
  const DestinationInput inputs[] = {
      {"192.168.1.20", "53000", false, false},
      {"::1", "9000", false, false},
      {"2001:db8::ff00:42:8329", "1", false, false},
      {"::ffff:192.0.2.128", "7000", false, false},
      {"fe80::1%eth0", "7001", false, false},
      {"not.an.ip", "8000", true, false},
      {"10.0.0.256", "8000", true, false},
      {"192.168.1", "8000", true, false},
      {"010.0.0.1", "8000", true, false},
      {"1:2:3:4:5:6:7:8:9", "8000", true, false},
      {"12::34::56", "8000", true, false},
      {"localhost", "8000", true, false},
      {"", "8000", true, false},
      {"127.0.0.1", "99999", false, true},
      {"127.0.0.1", "0", false, true},
      {"127.0.0.1", "-1", false, true},
      {"127.0.0.1", "abc", false, true},
      {"127.0.0.1", "", false, true},
      {"127.0.0.1", "4294975296", false, true},  // would wrap round to port 8000
      {"not.an.ip", "70000", true, true},
  };
  for (const DestinationInput& input : inputs) {
    SCOPED_TRACE(::testing::PrintToString(input));
    // The count before the entry is also the index at which an accepted destination will appear.
    const int rows = Model()->rowCount();
    Click(manager, Child(manager, "newNetworkButton"));
    QQuickWindow* editor = Editor(manager);
    ASSERT_TRUE(WaitFor([&] { return editor->isVisible(); }));
    EXPECT_EQ(Reason(editor, "addressReason"), "") << "every opening starts clean";
    Type(editor, Child(editor, "addressField"), input.address);
    Type(editor, Child(editor, "portField"), input.port);
    Click(editor, Child(editor, "okButton"));
    if (!input.addressRefused && !input.portRefused) {
      ASSERT_TRUE(WaitFor([&] { return !editor->isVisible(); }));
      ASSERT_EQ(Model()->rowCount(), rows + 1);
      EXPECT_EQ(Model()->dataStr(rows, "ipAddress").toString(), input.address);
      EXPECT_EQ(Model()->dataStr(rows, "port").toInt(), QString(input.port).toInt());
      continue;
    }
    // A refusal changes nothing that could be awaited, so a fixed pause gives a wrong closing time
    // to happen.
    QTest::qWait(200);
    EXPECT_TRUE(editor->isVisible()) << "the editor stays open";
    EXPECT_EQ(Model()->rowCount(), rows) << "nothing is added";
    EXPECT_EQ(Child(editor, "addressField")->property("text").toString(), input.address) << "what was typed stays";
    EXPECT_EQ(Child(editor, "portField")->property("text").toString(), input.port);
    EXPECT_EQ(Reason(editor, "addressReason"), input.addressRefused ? "Not an IPv4 or IPv6 address" : "");
    EXPECT_EQ(Reason(editor, "portReason"), input.portRefused ? "Not a port from 1 to 65535" : "");
    // The reason stands beside its field, inside the editor.
    auto* field = qobject_cast<QQuickItem*>(Child(editor, input.addressRefused ? "addressField" : "portField"));
    // Where both fields are refused, the position is measured for the address and its reason.
    auto* reason = qobject_cast<QQuickItem*>(Child(editor, input.addressRefused ? "addressReason" : "portReason"));
    // Field and reason may have different parents, so both are mapped into the scene before they
    // are compared. The reason must start right of the field, end within the editor, and have its
    // centre less than one field height away.
    const QRectF fieldArea = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
    const QRectF reasonArea = reason->mapRectToScene(QRectF(0, 0, reason->width(), reason->height()));
    EXPECT_TRUE(reason->isVisible());
    EXPECT_GE(reasonArea.left(), fieldArea.right());
    EXPECT_LT(std::abs(reasonArea.center().y() - fieldArea.center().y()), fieldArea.height());
    EXPECT_LE(reasonArea.right(), editor->width());
    QTest::keyClick(editor, Qt::Key_Return);  // Return is OK too, and refuses as well
    QTest::qWait(100);
    EXPECT_TRUE(editor->isVisible());
    // Leaves the editor closed for the next case, which then also checks that the old reasons do
    // not come back on opening.
    Click(editor, Child(editor, "cancelButton"));
    ASSERT_TRUE(WaitFor([&] { return !editor->isVisible(); }));
  }
}

// Destinations stored in a log before these checks stay as they are: shown, kept on
// OK, refused by the editor only when the operator edits them.
TEST_F(ManagerWindows, aStoredDestinationTheEditorWouldRefuseIsShownAndKept) {
  // The last argument is the transport mode: 0 is listed as UDP and 1 as TCP.
  const CL::NetworkPath stored("old-desk", "Old desk", "not.an.ip", 99999, 0);
  StoreNetworks({stored});
  QQuickWindow* manager = OpenOscManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(ShownRows(manager).value(0), "Old desk | not.an.ip:99999, UDP");
  SelectRow(manager, 0);
  Click(manager, Child(manager, "editNetworkButton"));
  QQuickWindow* editor = Editor(manager);
  ASSERT_TRUE(WaitFor([&] { return editor->isVisible(); }));
  // Nothing has been changed, yet OK in the editor still checks both fields, so the stored values
  // are refused here.
  Click(editor, Child(editor, "okButton"));
  QTest::qWait(200);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_FALSE(Reason(editor, "addressReason").isEmpty());
  EXPECT_FALSE(Reason(editor, "portReason").isEmpty());
  Click(editor, Child(editor, "cancelButton"));
  ASSERT_TRUE(WaitFor([&] { return !editor->isVisible(); }));
  // OK in the manager does not apply the editor's checks to rows that were left alone, so the
  // whole stored record comes back unchanged.
  Click(manager, Child(manager, "oscOkButton"));
  ASSERT_TRUE(WaitFor([&] { return !manager->isVisible(); }));
  EXPECT_EQ(player->GetNetworks(), CL::NetworkPathVectorT{stored});
}

TEST_F(ManagerWindows, anEditedTcpDestinationKeepsItsModeAndItsId) {
  StoreNetworks({CL::NetworkPath("demo-osc", "Demo OSC listener", "127.0.0.1", 9000, 0),
                 CL::NetworkPath("desk", "Lighting desk", "10.0.0.5", 7000, 1)});
  QQuickWindow* manager = OpenOscManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(ShownRows(manager).value(1), "Lighting desk | 10.0.0.5:7000, TCP");
  SelectRow(manager, 1);
  ASSERT_TRUE(Child(manager, "editNetworkButton")->property("enabled").toBool());
  Click(manager, Child(manager, "editNetworkButton"));
  QQuickWindow* editor = Editor(manager);
  ASSERT_TRUE(WaitFor([&] { return editor->isVisible(); }));
  EXPECT_EQ(editor->title(), "Edit Network Destination");
  // The box shows UDP even for this TCP destination, so the mode must not be taken from it on OK.
  // The row and the stored record below still have to say TCP.
  EXPECT_EQ(Child(editor, "modeBox")->property("displayText").toString(), "UDP");
  EXPECT_EQ(Child(editor, "portField")->property("text").toString(), "7000");
  Type(editor, Child(editor, "nameField"), "Desk");
  ConfirmEditor(editor);
  EXPECT_EQ(ShownRows(manager).value(1), "Desk | 10.0.0.5:7000, TCP");

  Click(manager, Child(manager, "oscOkButton"));
  ASSERT_TRUE(WaitFor([&] { return !manager->isVisible(); }));
  ASSERT_EQ(player->GetNetworks().size(), 2u);
  // Only the name was typed anew; the id, address, port and mode must come through the edit as
  // they were.
  EXPECT_EQ(player->GetNetworks()[1], CL::NetworkPath("desk", "Desk", "10.0.0.5", 7000, 1));
  EXPECT_EQ(player->GetNetworks()[0].mode, 0);
}

TEST_F(ManagerWindows, cancelEscapeAndCloseDiscardTheChangesAndEachOpeningReplacesTheWindow) {
  const auto stored = player->GetNetworks();
  const std::pair<const char*, std::function<void(QQuickWindow*)>> ways[] = {
      {"Cancel", [](QQuickWindow* manager) { Click(manager, Child(manager, "oscCancelButton")); }},
      {"Escape", [](QQuickWindow* manager) { QTest::keyClick(manager, Qt::Key_Escape); }},
      {"close", [](QQuickWindow* manager) { manager->close(); }},
  };
  // A QPointer becomes null when its object is deleted, so it can tell whether the earlier window
  // is gone without touching freed memory.
  QPointer<QQuickWindow> previous;
  for (const auto& [way, discard] : ways) {
    SCOPED_TRACE(way);
    QQuickWindow* manager = OpenOscManager();
    ASSERT_NE(manager, nullptr);
    // The old window may be deleted a little after the new one appears, hence the wait.
    if (previous) EXPECT_TRUE(WaitFor([&] { return previous.isNull(); })) << "the earlier window is deleted";
    EXPECT_EQ(Model()->rowCount(), static_cast<int>(stored.size()));
    Click(manager, Child(manager, "newNetworkButton"));
    ConfirmEditor(Editor(manager));
    SelectRow(manager, 0);
    Click(manager, Child(manager, "deleteNetworkButton"));
    // The count is back where it started although the rows differ, so after discarding the full
    // records are compared and not just their number.
    EXPECT_EQ(Model()->rowCount(), static_cast<int>(stored.size()));  // one added, one deleted
    discard(manager);
    ASSERT_TRUE(WaitFor([&] { return !manager->isVisible(); }));
    EXPECT_EQ(player->GetNetworks(), stored);
    previous = manager;
  }
}

TEST_F(ManagerWindows, anEditOfARowOutsideTheListIsIgnoredWithALine) {
  QQuickWindow* manager = OpenOscManager();
  ASSERT_NE(manager, nullptr);
  const QStringList before = ShownRows(manager);
  StderrCapture capture;
  // Clicks cannot name a row that does not exist, so the window's request is invoked directly. The
  // arguments are the row, address, port, mode, name and id.
  QMetaObject::invokeMethod(manager, "editNetwork", Q_ARG(int, 99), Q_ARG(QString, "1.2.3.4"), Q_ARG(int, 1),
                            Q_ARG(QString, "udp"), Q_ARG(QString, "Ghost"), Q_ARG(QString, "NETWORK9"));
  EXPECT_NE(capture.Text().find("Network destination 99 to edit is not in the list; ignored."), std::string::npos);
  EXPECT_EQ(ShownRows(manager), before);
}

TEST_F(ManagerWindows, namesWithMarkupAreShownAsTheyStand) {
  StoreNetworks({CL::NetworkPath("x", "<b>Loud</b>", "127.0.0.1", 9000, 0)});
  QQuickWindow* manager = OpenOscManager();
  ASSERT_NE(manager, nullptr);
  auto* list = qobject_cast<QQuickItem*>(Child(manager, "networkList"));
  QQuickItem* row = nullptr;
  QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
  ASSERT_NE(row, nullptr);
  QObject* name = row->findChild<QObject*>("firstText");
  EXPECT_EQ(name->property("text").toString(), "<b>Loud</b>");
  EXPECT_EQ(name->property("textFormat").toInt(), 0) << "Text.PlainText";
  manager->close();

  QQuickWindow* midiManager = OpenMidiManager();
  ASSERT_NE(midiManager, nullptr);
  QObject* sources = Child(midiManager, "sourcePicker");
  // Entry 1 is the input whose name holds tags, so the picker's label is checked in the same way
  // as the destination list.
  Pick(midiManager, sources, 1);
  EXPECT_EQ(sources->property("displayText").toString(), kPedal);
  EXPECT_EQ(Child(sources, "comboLabel")->property("textFormat").toInt(), 0);
}

// ---- OK ---------------------------------------------------------------------

TEST_F(ManagerWindows, okStoresTheSettingsAndDestinationsMovesTheServerAndTheCueFollowsItsDestination) {
  QUdpSocket receiver;
  ASSERT_TRUE(receiver.bind(QHostAddress("127.0.0.2"), 0));
  const quint16 portA = main->OscListenPort();
  ASSERT_NE(portA, 0);
  const quint16 portB = FreeUdpPort();

  QQuickWindow* manager = OpenOscManager();
  ASSERT_NE(manager, nullptr);
  // The field shows the configured port.
  EXPECT_EQ(Child(manager, "listenPortField")->property("text").toString(), QString::number(portA));
  EXPECT_TRUE(Child(manager, "allowOscCheckbox")->property("checked").toBool());
  Type(manager, Child(manager, "listenPortField"), QString::number(portB));
  // The demo's destination is moved to this test's receiver.
  SelectRow(manager, 0);
  Click(manager, Child(manager, "editNetworkButton"));
  QQuickWindow* editor = Editor(manager);
  ASSERT_TRUE(WaitFor([&] { return editor->isVisible(); }));
  Type(editor, Child(editor, "addressField"), "127.0.0.2");
  Type(editor, Child(editor, "portField"), QString::number(receiver.localPort()));
  ConfirmEditor(editor);

  // What the player should hold is taken from the model before OK is clicked. The mode is written
  // as 0 because the demo's destination uses UDP.
  CL::NetworkPathVectorT expected;
  for (int row = 0; row < Model()->rowCount(); ++row)
    expected.emplace_back(Model()->dataStr(row, "networkId").toString().toStdString(),
                          Model()->dataStr(row, "name").toString().toStdString(),
                          Model()->dataStr(row, "ipAddress").toString().toStdString(),
                          Model()->dataStr(row, "port").toInt(), 0);

  // These lines go to standard output, descriptor 1, and the capture has to start before the click
  // that prints them.
  StderrCapture output(1);
  Click(manager, Child(manager, "oscOkButton"));
  ASSERT_TRUE(WaitFor([&] { return !manager->isVisible(); }));
  const std::string printed = output.Text();
  EXPECT_NE(printed.find("****Closing port " + std::to_string(portA)), std::string::npos) << printed;
  EXPECT_NE(printed.find("****Opening port " + std::to_string(portB)), std::string::npos) << printed;

  QTemporaryDir reference;
  const QString referencePath = reference.filePath("osc_settings.vell");
  // The expected file is written by the settings class itself and compared byte for byte, so the
  // test does not spell out the file format.
  ASSERT_TRUE(vell::osc::OscSettings(true, portB).Write(referencePath.toStdString()));
  QFile written(OscSettingsPath()), wanted(referencePath);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly) && wanted.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), wanted.readAll());
  EXPECT_EQ(player->GetNetworks(), expected);

  QObject* menu = Window("menu").value<QObject*>();
  EXPECT_TRUE(menu->property("canSave").toBool());
  EXPECT_TRUE(menu->property("canShare").toBool());

  // Port B answers: a marker seek over OSC moves the playhead.
  EXPECT_EQ(main->OscListenPort(), portB);
  // The position is read before the message is sent, since the marker jump may be done by the time
  // of the first poll.
  const unsigned before = player->GetTickIndex();
  SendOsc("/vell/nextmarker");
  EXPECT_TRUE(WaitFor([&] { return player->GetTickIndex() != before; }));
  // Puts the playhead back to the start, so that the cue of song 1 lies ahead again when playing
  // begins.
  player->Seek(0);

  // Song 1's cue goes to the moved destination.
  ASSERT_EQ(Song(), "1");
  Emit("play");
  auto cueArrived = [&] {
    // Each poll empties the socket, and datagrams without the cue's address are dropped, because
    // other messages may reach the same destination.
    while (receiver.hasPendingDatagrams()) {
      QByteArray datagram(static_cast<int>(receiver.pendingDatagramSize()), '\0');
      receiver.readDatagram(datagram.data(), datagram.size());
      if (datagram.contains("/demo/cue")) return true;
    }
    return false;
  };
  // The cue is sent when playing reaches its place in the song, so this wait is longer than the
  // others.
  EXPECT_TRUE(WaitFor(cueArrived, 15000));
  Emit("stop");
}

TEST_F(ManagerWindows, clearingTheBoxStopsTheServerAndANewStartKeepsItOff) {
  QQuickWindow* manager = OpenOscManager();
  ASSERT_NE(manager, nullptr);
  Click(manager, Child(manager, "allowOscCheckbox"));
  ASSERT_FALSE(manager->property("oscEnabled").toBool());
  QTest::keyClick(manager, Qt::Key_Return);  // Return in the window acts as OK
  ASSERT_TRUE(WaitFor([&] { return !manager->isVisible(); }));
  // Port 0 means that no server is listening.
  EXPECT_EQ(main->OscListenPort(), 0);
  // Starts as enabled, the opposite of what is expected, so a file that was not read cannot pass
  // for a saved choice.
  vell::osc::OscSettings saved(true, 1);
  saved.Read(OscSettingsPath().toStdString());
  EXPECT_FALSE(saved.enabled);

  // A new start on the same data folder honours the saved choice.
  player.reset();
  // The running shell has to go before a new one starts on the same data folder; the test's hold
  // on the player was released just before.
  launcher.reset();
  auto factory = std::make_unique<vell::qt::ArborDeckPlayerFactory>();
  PrepareFactory(*factory);
  launcher = std::make_unique<vell::qt::Launcher>(engine.get(), std::move(factory), nullptr);
  // The old pointer belonged to the launcher that was destroyed, so the controller is fetched
  // again.
  main = launcher->GetMainController();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->OscListenPort(), 0);
}

TEST_F(ManagerWindows, aSettingsFileThatCannotBeWrittenStillDeliversTheDestinations) {
  // The file has to exist and be removed first, or its name could not be given to a folder.
  ASSERT_TRUE(QFile::remove(OscSettingsPath()));
  ASSERT_TRUE(QDir().mkpath(OscSettingsPath()));  // the file's name is taken by a folder
  QQuickWindow* manager = OpenOscManager();
  ASSERT_NE(manager, nullptr);
  SelectRow(manager, 0);
  Click(manager, Child(manager, "deleteNetworkButton"));
  // The demo show has one destination, so deleting it leaves the list empty and without a current
  // row.
  ASSERT_EQ(Model()->rowCount(), 0);
  EXPECT_TRUE(WaitFor([&] { return !Child(manager, "editNetworkButton")->property("enabled").toBool(); }))
      << "Edit and Delete need a current row";
  EXPECT_FALSE(Child(manager, "deleteNetworkButton")->property("enabled").toBool());
  Click(manager, Child(manager, "oscOkButton"));
  QObject* dialog = WaitForDialog("OSC Settings Failed to Save", 5000);
  ASSERT_NE(dialog, nullptr);
  // The empty list has reached the player although the settings file failed, so one part of OK
  // does not hold back the other.
  EXPECT_TRUE(player->GetNetworks().empty());
  EXPECT_NE(main->OscListenPort(), 0) << "the server runs on with the settings kept";
  EXPECT_TRUE(Window("menu").value<QObject*>()->property("canSave").toBool());
}

TEST_F(ManagerWindows, okWhilePlayingKeepsTheMusicSounding) {
  const std::string sink = vell_audio_test::TestSink();
  if (sink.empty()) GTEST_SKIP() << "no test sound server";
  QTemporaryDir folder;
  // Records 44100 frames a second in two channels, starting before playback so that the whole run
  // is covered.
  vell_audio_test::SinkRecorder recorder(sink, folder.filePath("ok.raw").toStdString(), 44100, 2);
  Emit("play");
  ASSERT_TRUE(WaitFor([&] { return player->GetIsPlaying(); }));
  QTest::qWait(1000);
  QQuickWindow* manager = OpenOscManager();
  ASSERT_NE(manager, nullptr);
  Type(manager, Child(manager, "listenPortField"), QString::number(FreeUdpPort()));
  QElapsedTimer sinceStart;
  sinceStart.start();
  Click(manager, Child(manager, "oscOkButton"));
  ASSERT_TRUE(WaitFor([&] { return !manager->isVisible(); }));
  // With 1.5 s recorded after the window has closed, the last second lies wholly after OK, from
  // 0.5 s to 1.5 s.
  QTest::qWait(1500);
  EXPECT_TRUE(player->GetIsPlaying());
  // The recording ends before playback is stopped; otherwise its tail could be silence and the
  // level below would be too low.
  const std::vector<short> samples = recorder.Stop();
  Emit("stop");

  // The last second heard is music, not silence.
  const size_t second = 44100 * 2;
  // One second is 88200 samples, 44100 for each of the two channels. Requiring more than two
  // seconds also keeps the start index of the loop from going below zero.
  ASSERT_GT(samples.size(), 2 * second);
  double sum = 0;
  for (size_t i = samples.size() - second; i < samples.size(); ++i) sum += double(samples[i]) * samples[i];
  // This is the root mean square level of that second. Silence gives 0, while 16-bit samples reach
  // 32767, so 100 is a low bar that music clears easily.
  EXPECT_GT(std::sqrt(sum / second), 100.0);
}

// ---- QLab export ----------------------------------------------------------

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as empty, so a caller that compares two files has to make
  // sure that the expected one is not.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(ManagerWindows, exportWritesThePatchFromTheSignalAndFromTheFolderChooser) {
  const QByteArray expected = ReadAll(QStringLiteral(VELL_QLAB_PATCH_DEMO));
  // An empty reference would equal the result of an export that was never written.
  ASSERT_FALSE(expected.isEmpty());
  QQuickWindow* manager = OpenOscManager();
  ASSERT_NE(manager, nullptr);

  QTemporaryDir bySignal;
  // The folder is handed over as a file URL in text form, as a folder chooser supplies it, and not
  // as a plain path.
  QMetaObject::invokeMethod(manager, "exportQLab",
                            Q_ARG(QString, QUrl::fromLocalFile(bySignal.path()).toString()));
  EXPECT_EQ(ReadAll(bySignal.filePath("qlab_network_patch_definition.qlabnetwork")), expected);
  QObject* done = WaitForDialog("QLab Export Complete", 5000);
  ASSERT_NE(done, nullptr);
  EXPECT_TRUE(done->property("text").toString().contains(bySignal.path()));
  EXPECT_TRUE(manager->isVisible()) << "the OSC Manager stays open under the notice";
  // The notice is closed before the second export, which goes through the manager's own button.
  QMetaObject::invokeMethod(done, "close");

  QTemporaryDir byChooser;
  Click(manager, Child(manager, "exportButton"));
  QObject* chooser = manager->property("exportDialog").value<QObject*>();
  ASSERT_TRUE(WaitFor([&] { return chooser->property("visible").toBool(); }));
  // The chooser's folder is set through its properties and then accepted, so the test does not
  // have to work the dialog's own controls.
  chooser->setProperty("currentFolder", QUrl::fromLocalFile(byChooser.path()));
  chooser->setProperty("selectedFolder", QUrl::fromLocalFile(byChooser.path()));
  QMetaObject::invokeMethod(chooser, "accept");
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(byChooser.filePath("qlab_network_patch_definition.qlabnetwork")); }));
  EXPECT_EQ(ReadAll(byChooser.filePath("qlab_network_patch_definition.qlabnetwork")), expected);
}

TEST_F(ManagerWindows, anExportThatCannotBeWrittenSaysWhyAndLeavesWhatWasThere) {
  QQuickWindow* manager = OpenOscManager();
  ASSERT_NE(manager, nullptr);
  QTemporaryDir root;
  const QString regularFile = root.filePath("notes.txt");
  {
    QFile file(regularFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
  }
  const QString takenFolder = root.filePath("taken");
  // A folder that bears the patch's own file name cannot be replaced by a file, so the write fails
  // although the target folder itself is fine.
  ASSERT_TRUE(QDir().mkpath(QDir(takenFolder).filePath("qlab_network_patch_definition.qlabnetwork")));

  const std::pair<const char*, QString> targets[] = {
      {"below a regular file", regularFile},
      {"its name taken by a folder", takenFolder},
  };
  for (const auto& [what, folder] : targets) {
    SCOPED_TRACE(what);
    // A fresh capture for each target, so that the first failure's line cannot satisfy the check
    // for the second.
    StderrCapture capture;
    QMetaObject::invokeMethod(manager, "exportQLab", Q_ARG(QString, QUrl::fromLocalFile(folder).toString()));
    EXPECT_NE(capture.Text().find("Error exporting qlab: "), std::string::npos);
    QObject* failed = WaitForDialog("QLab Export Failed", 5000);
    ASSERT_NE(failed, nullptr);
    QMetaObject::invokeMethod(failed, "close");
    // Both turns use the same title, so the old dialog must be gone before the next search or it
    // would be taken for the new one.
    WaitFor([&] { return FindWindowWithTitle("QLab Export Failed") == nullptr; });
  }
  EXPECT_EQ(ReadAll(regularFile), "keep me");
  // Hidden entries are listed too, so a temporary file left behind under a dotted name would be
  // noticed.
  EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({"notes.txt", "taken"}));
  EXPECT_EQ(QDir(takenFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({"qlab_network_patch_definition.qlabnetwork"}))
      << "no temporary file is left";
}

// ---- MIDI Manager -------------------------------------------------------------

TEST_F(ManagerWindows, midiManagerListsTheCommandsAndOpensTheFirstInput) {
  // No input is open before the window is, so the source found below was opened by the MIDI
  // Manager.
  ASSERT_FALSE(player->HasMidiSource());
  StderrCapture output(1);
  QQuickWindow* manager = OpenMidiManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->title(), "MIDI Manager");
  std::vector<int> ids;
  for (const auto& row : main->GetMidiManager()->Rows()) ids.push_back(row->CommandId());
  std::vector<int> expected;
  for (const auto& [id, name] : player->GetCommandNames()) expected.push_back(id);
  // The rows must follow the order of the player's own command list, not just hold the same ids.
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(RowItem(midi_commands::Advance)->property("commandName").toString(), "Advance");

  QObject* sources = Child(manager, "sourcePicker");
  EXPECT_EQ(sources->property("model").toStringList(), QStringList({kKeys, kPedal}));
  EXPECT_EQ(sources->property("currentIndex").toInt(), 0);
  EXPECT_TRUE(player->HasMidiSource());
  EXPECT_EQ(player->GetConnectedSourceIndex(), 0);
  EXPECT_TRUE(manager->property("sourceStatus").toBool());

  Pick(manager, sources, 1);
  EXPECT_EQ(player->GetConnectedSourceIndex(), 1);
  // The same entry is picked a second time on purpose: the first pick prints that the source is
  // being set, the second that it is set already.
  Pick(manager, sources, 1);
  const std::string printed = output.Text();
  EXPECT_NE(printed.find("MIDI source is being set to: 1"), std::string::npos) << printed;
  EXPECT_NE(printed.find("MIDI source would have been set to 1 but the MIDI source is already set to that value."),
            std::string::npos)
      << printed;
  // The input is saved by name, not by index. The restart test relies on this when one of the
  // inputs is gone.
  EXPECT_EQ(ReadAll(QDir(installation->DataFolder()).filePath("midi_input.vell")),
            QByteArray("vell-midi-input 1\n") + kPedal + "\n");

  Click(manager, Child(manager, "closeButton"));
  ASSERT_TRUE(WaitFor([&] { return !manager->isVisible(); }));
  // A new capture keeps the lines of the first opening out. Opening the window again must leave
  // index 1 in use and not go back to the first input.
  StderrCapture again(1);
  manager = OpenMidiManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_NE(again.Text().find("The MIDI source is already open and is index: 1"), std::string::npos);
  EXPECT_EQ(Child(manager, "sourcePicker")->property("currentIndex").toInt(), 1);
}

TEST_F(ManagerWindows, learnGreysTheRowAndShowsTheLearnedMessage) {
  QQuickWindow* manager = OpenMidiManager();
  ASSERT_NE(manager, nullptr);
  QObject* row = RowItem(midi_commands::Play);
  EXPECT_EQ(Lamp(row), kLampOff);
  EXPECT_EQ(Shown(row, "statusPicker"), "");
  // These signals report choices made by the operator. If a learned message set the pickers and
  // also fired them, the update would be sent back to the player as if picked by hand.
  QSignalSpy statusSpy(row, SIGNAL(midiStatusChanged(int)));
  QSignalSpy channelSpy(row, SIGNAL(channelChanged(int)));
  QSignalSpy noteSpy(row, SIGNAL(noteChanged(int)));
  QSignalSpy sourceSpy(manager, SIGNAL(sourceSelected(int)));

  Click(manager, Child(row, "learnButton"));
  EXPECT_FALSE(row->property("enabledCommand").toBool());
  EXPECT_FALSE(Child(row, "statusPicker")->property("enabled").toBool());
  EXPECT_EQ(Lamp(row), kSkyBlue);
  EXPECT_TRUE(RowItem(midi_commands::Stop)->property("enabledCommand").toBool()) << "other rows stay usable";

  // 0x92 is Note On in its upper half and channel 2 in its lower half, shown as 3 because the
  // display counts from 1. 0x3C is note 60. The velocity 0x7F is not part of what is learned, so
  // {0x90, 2, 60} is stored.
  ASSERT_TRUE(midi->Send(kKeys, {0x92, 0x3C, 0x7F}));
  ASSERT_TRUE(WaitFor([&] { return Lamp(row) == kLampOn; }));
  EXPECT_EQ(Shown(row, "statusPicker"), "Note On");
  EXPECT_EQ(Shown(row, "channelPicker"), "3");
  EXPECT_EQ(Shown(row, "notePicker"), "60");
  EXPECT_TRUE(row->property("enabledCommand").toBool());
  EXPECT_TRUE(Learned(midi_commands::Play, {0x90, 2, 60}));
  EXPECT_EQ(statusSpy.count() + channelSpy.count() + noteSpy.count() + sourceSpy.count(), 0)
      << "programmatic updates stay silent";

  // Channel bits 0 and 15 are the first and the last entry.
  const std::pair<unsigned char, const char*> channels[] = {{0x90, "1"}, {0x9F, "16"}};
  // 0x9F has channel bits 15, which must be shown as 16; 0x90 has 0 and is shown as 1.
  for (const auto& [status, shown] : channels) {
    SCOPED_TRACE(shown);
    Click(manager, Child(row, "learnButton"));
    ASSERT_TRUE(midi->Send(kKeys, {status, 0x40, 0x7F}));
    ASSERT_TRUE(WaitFor([&] { return Lamp(row) == kLampOn; }));
    EXPECT_EQ(Shown(row, "channelPicker"), shown);
  }
  EXPECT_EQ(statusSpy.count() + channelSpy.count() + noteSpy.count(), 0);
}

TEST_F(ManagerWindows, aHandPickedMessageReachesThePlayerOnlyWhenComplete) {
  QQuickWindow* manager = OpenMidiManager();
  ASSERT_NE(manager, nullptr);
  QObject* row = RowItem(midi_commands::Stop);
  Pick(manager, Child(row, "statusPicker"), 2);  // Control Change
  EXPECT_EQ(Shown(row, "statusPicker"), "Control Change");
  // A status alone, or a status with a channel, is not yet a message, so nothing is sent until the
  // third picker has a value.
  EXPECT_FALSE(HasLearned(midi_commands::Stop));
  // The entry number equals the channel bits, so entry 15 is stored as 15 and displayed as 16.
  Pick(manager, Child(row, "channelPicker"), 15);
  EXPECT_FALSE(HasLearned(midi_commands::Stop));
  Pick(manager, Child(row, "notePicker"), 5);
  EXPECT_TRUE(Learned(midi_commands::Stop, {0xB0, 15, 5}));
  EXPECT_EQ(Lamp(row), kLampOff) << "picking by hand leaves the lamp as it was";
  Pick(manager, Child(row, "notePicker"), 7);
  EXPECT_TRUE(Learned(midi_commands::Stop, {0xB0, 15, 7})) << "every later change sends the whole message";

  // The player now acts on it.
  Emit("play");
  // Playing has to be under way first, or the check for stopped would pass without the MIDI
  // message.
  ASSERT_TRUE(WaitFor([&] { return player->GetIsPlaying(); }));
  // 0xBF is Control Change with channel bits 15. The controller number is 7, the later pick, which
  // has replaced 5.
  ASSERT_TRUE(midi->Send(kKeys, {0xBF, 7, 0x7F}));
  EXPECT_TRUE(WaitFor([&] { return !player->GetIsPlaying(); }));
}

TEST_F(ManagerWindows, learningAnotherCommandCancelsTheFirstWhichKeepsItsEarlierMessage) {
  QQuickWindow* manager = OpenMidiManager();
  ASSERT_NE(manager, nullptr);
  QObject* play = RowItem(midi_commands::Play);
  QObject* stop = RowItem(midi_commands::Stop);
  Click(manager, Child(play, "learnButton"));
  ASSERT_TRUE(midi->Send(kKeys, {0x90, 0x24, 0x7F}));
  ASSERT_TRUE(WaitFor([&] { return Lamp(play) == kLampOn; }));

  Click(manager, Child(play, "learnButton"));  // learn again, then change one's mind
  // One command learns at a time: starting Stop ends the learn of Play, and Play's row goes back
  // to the message it had, 0x24 shown as 36.
  Click(manager, Child(stop, "learnButton"));
  ASSERT_TRUE(WaitFor([&] { return Lamp(play) == kLampOn; })) << "the cancelled learn shows the message in force";
  EXPECT_EQ(Shown(play, "notePicker"), "36");
  EXPECT_TRUE(play->property("enabledCommand").toBool());
  EXPECT_EQ(Lamp(stop), kSkyBlue);
  EXPECT_TRUE(Learned(midi_commands::Play, {0x90, 0, 0x24}));

  // A command never learned returns to "not set" when its learn is cancelled.
  Click(manager, Child(RowItem(midi_commands::NextSong), "learnButton"));
  // Stop had no message when NextSong displaced it, so its lamp goes dark and its status is empty
  // again, whereas Play had one to return to.
  ASSERT_TRUE(WaitFor([&] { return Lamp(stop) == kLampOff; }));
  EXPECT_EQ(Shown(stop, "statusPicker"), "");
  EXPECT_TRUE(stop->property("enabledCommand").toBool());
}

TEST_F(ManagerWindows, aLearnEndingWhileHiddenShowsOnReopening) {
  QQuickWindow* manager = OpenMidiManager();
  ASSERT_NE(manager, nullptr);
  Click(manager, Child(RowItem(midi_commands::NextSong), "learnButton"));
  // Escape hides the window but does not end the learn that is under way.
  QTest::keyClick(manager, Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([&] { return !manager->isVisible(); }));
  // 0xC4 is Program Change with channel bits 4, shown as 5, and 0x11 is program 17.
  ASSERT_TRUE(midi->Send(kKeys, {0xC4, 0x11, 0}));
  // The player is checked first and the row after it, since the row only follows what the player
  // has learned.
  ASSERT_TRUE(WaitFor([&] { return Learned(midi_commands::NextSong, {0xC0, 4, 0x11}); }));
  EXPECT_TRUE(WaitFor([&] { return Lamp(RowItem(midi_commands::NextSong)) == kLampOn; })) << "the hidden row follows";

  manager = OpenMidiManager();
  ASSERT_NE(manager, nullptr);
  // The row item is looked up again after reopening, so the check applies to what the window now
  // shows.
  QObject* row = RowItem(midi_commands::NextSong);
  EXPECT_EQ(Lamp(row), kLampOn);
  EXPECT_EQ(Shown(row, "statusPicker"), "Program Change");
  EXPECT_EQ(Shown(row, "channelPicker"), "5");
  EXPECT_EQ(Shown(row, "notePicker"), "17");
}

TEST_F(ManagerWindows, aStatusWithoutANameShowsItsHexValue) {
  using Row = vell::qt::MidiManagerCommandController;
  // A status without a name is written with two upper-case digits, so 0x0A keeps its leading zero.
  const std::pair<int, const char*> names[] = {{0x90, "Note On"}, {0xB0, "Control Change"}, {0x85, "0x85"}, {0x0A, "0x0A"}};
  for (const auto& [status, name] : names) EXPECT_EQ(Row::StatusName(status), name) << status;
}

TEST_F(ManagerWindows, aPlayerCallThatFailsIsReportedAndTheRowShowsWhatThePlayerHolds) {
  QQuickWindow* manager = OpenMidiManager();
  ASSERT_NE(manager, nullptr);
  // A learned status the player does not allow is shown as no choice; sending it fails.
  QObject* play = RowItem(midi_commands::Play);
  // The signal is sent by hand because it carries a status that the picker does not offer. Status
  // is then left blank, while channel 1 still shows as 2.
  emit main->MidiLearned(midi_commands::Play, 0xE0, 1, 10);
  EXPECT_EQ(Shown(play, "statusPicker"), "");
  EXPECT_EQ(Shown(play, "channelPicker"), "2");
  StderrCapture output(1);
  // The row now has a status, a channel and a note, so this pick sends the message, and the player
  // throws on it. The row then falls back to what the player holds, which is nothing.
  Pick(manager, Child(play, "notePicker"), 11);
  EXPECT_NE(output.Text().find("Exception setting MIDI command: "), std::string::npos);
  EXPECT_FALSE(HasLearned(midi_commands::Play));
  EXPECT_EQ(Lamp(play), kLampOff);
  EXPECT_EQ(Shown(play, "notePicker"), "") << "the row shows what the player holds";

  // A row for a command the player does not have cannot learn.
  QObject* column = manager->property("commandColumnObject").value<QObject*>();
  // A row built directly for id 200, which the player does not know. It is placed in the manager's
  // own column so that it can be clicked like the others.
  vell::qt::MidiManagerCommandController ghost(engine.get(), main->GetEditModel()->show, 200, "Ghost", false,
                                               false, -1, -1, -1, column);
  // The new row gets its size from the next layout, and before that there is no area to click.
  ASSERT_TRUE(WaitFor([&] { return qobject_cast<QQuickItem*>(ghost.GetQmlObject())->height() > 0; }));
  StderrCapture learning(1);
  Click(manager, Child(ghost.GetQmlObject(), "learnButton"));
  EXPECT_NE(learning.Text().find("Exception learning MIDI command: "), std::string::npos);
  // After the failed start the row must be usable again and not stay greyed as if it were still
  // learning.
  EXPECT_TRUE(ghost.GetQmlObject()->property("enabledCommand").toBool());
  EXPECT_EQ(Lamp(ghost.GetQmlObject()), kLampOff);
}

TEST_F(ManagerWindows, aReloadReleasesTheMidiManager) {
  ASSERT_NE(OpenMidiManager(), nullptr);
  QPointer<QObject> window = main->GetMidiManager()->GetQmlObject();
  // The test lets go of the player before the reload, so that the old session is not kept alive
  // from here.
  player.reset();
  main->LoadShowSession();
  EXPECT_EQ(main->GetMidiManager(), nullptr);
  // The controller is gone at once, but its window may be deleted slightly later.
  EXPECT_TRUE(WaitFor([&] { return window.isNull(); }));
}

TEST_F(ManagerWindows, theInputInUseIsOpenedAgainAtTheNextStart) {
  QQuickWindow* manager = OpenMidiManager();
  ASSERT_NE(manager, nullptr);
  Pick(manager, Child(manager, "sourcePicker"), 1);
  ASSERT_EQ(player->GetConnectedSourceIndex(), 1);
  player.reset();
  // The first shell has to be gone before the loop starts others on the same data folder, where
  // the name of the chosen input is saved.
  launcher.reset();

  const std::pair<const char*, std::vector<std::string>> starts[] = {
      {"the input is present", {kKeys, kPedal}},
      {"the input is gone", {kKeys}},
  };
  for (const auto& [what, inputs] : starts) {
    SCOPED_TRACE(what);
    StderrCapture output(1);
    auto factory = std::make_unique<vell::qt::ArborDeckPlayerFactory>();
    // The inputs differ between the two starts, so the factory is filled here and not through
    // PrepareFactory.
    midi = std::make_shared<vell::midi::InProcessMidiSystem>(inputs);
    factory->playerOptions.midiSystem = midi;
    launcher = std::make_unique<vell::qt::Launcher>(engine.get(), std::move(factory), nullptr);
    main = launcher->GetMainController();
    ASSERT_NE(main, nullptr);
    // A local hold on the new player, released at the end of the turn before its launcher is
    // destroyed.
    auto started = main->GetEditModel()->show->GetPlayer();
    const std::string printed = output.Text();
    if (inputs.size() == 2) {
      EXPECT_TRUE(started->HasMidiSource());
      EXPECT_EQ(started->GetConnectedSourceIndex(), 1);
      EXPECT_TRUE(midi->Send(kPedal, {0x90, 1, 1}));
    } else {
      // kKeys is present, but it is not opened in place of the missing pedal; the start only
      // reports that the input used last is absent.
      EXPECT_FALSE(started->HasMidiSource());
      EXPECT_NE(printed.find("used last is not present"), std::string::npos) << printed;
    }
    started.reset();
    launcher.reset();
  }
}

// ---- the ALSA sequencer ----------------------------------------------------

// A virtual ALSA port made by the test plays the part of a MIDI keyboard.
class VirtualAlsaPort {
 public:
  VirtualAlsaPort() {
    if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
      // A null handle marks the failure, so Ready answers false and the destructor has nothing to
      // close.
      seq_ = nullptr;
      return;
    }
    snd_seq_set_client_name(seq_, "Vell Test Keyboard");
    // The port can be read and subscribed to by other clients, which is what makes it appear to
    // them as an input.
    port_ = snd_seq_create_simple_port(seq_, "Vell Test Keys", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  }
  ~VirtualAlsaPort() {
    if (seq_) snd_seq_close(seq_);
  }
  // A failed port creation leaves a negative number, so both the handle and the port have to be
  // checked.
  bool Ready() const { return seq_ && port_ >= 0; }
  void NoteOn(int channel, int note, int velocity) {
    snd_seq_event_t event;
    // The event is a plain local structure, so it is cleared before the fields that matter are
    // set.
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_source(&event, port_);
    // The note goes to whoever has subscribed to the port, at once and without a queue. It is
    // therefore heard only after the program has opened this input. The channel counts from 0.
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    snd_seq_ev_set_noteon(&event, channel, note, velocity);
    snd_seq_event_output_direct(seq_, &event);
  }

 private:
  snd_seq_t* seq_ = nullptr;
  int port_ = -1;
};

// Runs the same helpers against the machine's ALSA sequencer. PrepareFactory leaves the factory as
// it is, so midi stays null here and the tests send through port.
class ManagerWindowsOnAlsa : public ManagerWindows {
 protected:
  void PrepareFactory(vell::qt::ArborDeckPlayerFactory&) override {}  // the ALSA sequencer
  void SetUp() override {
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq) on this machine";
    port = std::make_unique<VirtualAlsaPort>();
    if (!port->Ready()) GTEST_SKIP() << "the ALSA sequencer refused a virtual port";
    // The virtual port has to exist before the shell starts, so that it is among the inputs the
    // program finds. Where the sequencer or the port is missing, the test is skipped without
    // starting the shell.
    ManagerWindows::SetUp();
  }
  std::unique_ptr<VirtualAlsaPort> port;
};

TEST_F(ManagerWindowsOnAlsa, aCommandIsLearnedFromAVirtualAlsaPort) {
  QQuickWindow* manager = OpenMidiManager();
  ASSERT_NE(manager, nullptr);
  QObject* sources = Child(manager, "sourcePicker");
  // The position of the port depends on what else the machine offers, so it is looked up by name.
  const int index = sources->property("model").toStringList().indexOf("Vell Test Keys");
  ASSERT_GE(index, 0);
  // The manager may already have opened this input by itself, and then no pick is needed.
  if (sources->property("currentIndex").toInt() != index) Pick(manager, sources, index);
  QObject* row = RowItem(midi_commands::Advance);
  Click(manager, Child(row, "learnButton"));
  // Channel 5 is shown as 6, and the velocity 100 takes no part in the learned message.
  port->NoteOn(5, 62, 100);
  ASSERT_TRUE(WaitFor([&] { return Lamp(row) == kLampOn; }, 5000));
  EXPECT_EQ(Shown(row, "channelPicker"), "6");
  EXPECT_TRUE(Learned(midi_commands::Advance, {0x90, 5, 62}));
}

}  // namespace
