// Every manager window, message dialog and tool window of the real program on the
// demo show, opened as the operator opens them on a desktop: on an X display with a
// window manager (tools/lib/under-window-manager runs this program). Each window
// must show every control inside the size the X server gives its window once the
// window manager has framed it: that size, not the window's own idea of it, is what
// the operator sees.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>
#include <string>

#include "changelog_manager_controller.h"
#include "controls_in_view.h"
#include "shell_on_demo_show_fixture.h"
#include "x_desktop.h"

using namespace shell_test;

namespace {

using x_desktop::Framed;
using x_desktop::ServerSize;
using x_desktop::XConnection;

// The controls lying (partly) outside the window as the X server sizes it.
QStringList ControlsOutside(QQuickWindow* window) {
  return shell_test::ControlsOutside(window, QRectF(QPointF(0, 0), QSizeF(ServerSize(window))));
}

class DesktopWindows : public ShellOnTheDemoShow {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb" || !XConnection())
      GTEST_SKIP() << "needs an X display with a window manager (run through tools/lib/under-window-manager)";
    ShellOnTheDemoShow::SetUp();
  }

  // Waits until the window is framed and shown; then every control must lie inside
  // it, however long the window's content takes to fill.
  void ExpectWhole(QQuickWindow* shown, const QString& what) {
    SCOPED_TRACE(what.toStdString());
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    ASSERT_TRUE(WaitFor([&] { return Framed(shown); }, 5000)) << "no window manager frames it";
    QStringList outside;
    const bool whole = WaitFor([&] { return (outside = ControlsOutside(shown)).isEmpty(); }, 3000);
    const QSize size = ServerSize(shown);
    EXPECT_TRUE(whole) << "window " << size.width() << "x" << size.height() << "; " << outside.size()
                       << " controls outside, among them: " << outside.mid(0, 6).join("; ").toStdString();
  }

  QQuickWindow* Visible(const QString& title, int timeoutMs = 5000) {
    QObject* found = nullptr;
    WaitFor([&] { return (found = FindWindowWithTitle(title)) != nullptr; }, timeoutMs);
    return qobject_cast<QQuickWindow*>(found);
  }
  void Shortcut(Qt::Key key) {
    window->requestActivate();
    QTest::keyClick(window, key, Qt::ShiftModifier | Qt::ControlModifier);
  }
  void Close(QWindow* shown) {
    if (!shown) return;
    shown->close();
    WaitFor([&] { return !shown->isVisible(); });
  }
  unsigned int BarTick(const std::string& bar) {
    for (const TL::BarsBeats& record : player->GetBarsBeats(Song(), true))
      if (record.bar_number() == bar && record.beat == 1) return record.tick;
    ADD_FAILURE() << "no bar " << bar;
    return 0;
  }
};

TEST_F(DesktopWindows, everyManagerWindowShowsEveryControl) {
  Shortcut(Qt::Key_G);
  QQuickWindow* audio = Visible("Audio Manager");
  ExpectWhole(audio, "Audio Manager");
  Close(audio);

  Shortcut(Qt::Key_M);
  QQuickWindow* midi = Visible("MIDI Manager");
  ExpectWhole(midi, "MIDI Manager");
  Close(midi);

  Shortcut(Qt::Key_O);
  QQuickWindow* osc = Visible("OSC Manager");
  ExpectWhole(osc, "OSC Manager");
  Click(osc, Child(osc, "newNetworkButton"));
  QQuickWindow* editor = Visible("Create Network Destination");
  ExpectWhole(editor, "destination editor");
  Close(editor);
  Close(osc);

  Emit("outputPathsOpened");
  QQuickWindow* paths = Visible("Output Paths");
  ExpectWhole(paths, "Output Paths");
  Click(paths, Child(paths, "newPathButton"));
  QQuickWindow* pathTool = qobject_cast<QQuickWindow*>(Child(paths, "outputPathTool"));
  ASSERT_TRUE(WaitFor([&] { return pathTool->isVisible(); }));
  ExpectWhole(pathTool, "output path tool");
  Close(pathTool);
  Close(paths);

  QMetaObject::invokeMethod(Window("menu").value<QObject*>(), "openExportDialog");
  QQuickWindow* exportDialog = Visible("Export Event Log");
  ExpectWhole(exportDialog, "export dialog");
  Close(exportDialog);

  Emit("changelogManagerOpened");
  QQuickWindow* logs = qobject_cast<QQuickWindow*>(
      main->GetChangelogManager() ? main->GetChangelogManager()->GetQmlObject() : nullptr);
  ExpectWhole(logs, "event-log manager");
  Close(logs);
}

TEST_F(DesktopWindows, everyMessageDialogShowsEveryControl) {
  main->onError(QString("The edit could not be made on this song. ").repeated(12).toStdString(), "Edit Failed");
  QQuickWindow* error = Visible("Edit Failed");
  ExpectWhole(error, "error message");
  Close(error);

  QMetaObject::invokeMethod(Window("menu").value<QObject*>(), "performanceEssentialsClicked");
  QQuickWindow* notice = Visible("Welcome to Arbor|Deck");
  ExpectWhole(notice, "performance-essentials notice");
  Close(notice);

  // An edit, then the main window's close: the unsaved-changes prompt.
  main->onMarkerButton(static_cast<int>(BarTick("5")));
  QQuickWindow* marker = Visible("Create Marker");
  ASSERT_NE(marker, nullptr);
  Click(marker, Child(marker, "okButton"));
  ASSERT_TRUE(WaitFor([&] { return !marker->isVisible(); }));
  window->close();
  QQuickWindow* prompt = Visible("Unsaved Changes");
  ExpectWhole(prompt, "unsaved-changes prompt");
  Click(prompt, Child(prompt, "cancelButton"));
}

struct ToolOpening {
  const char* button;  // on the editor bar
  const char* title;
};

TEST_F(DesktopWindows, everyToolWindowShowsEveryControl) {
  const ToolOpening tools[] = {
      {"edit_vamp", "Create Vamp"},          {"edit_repeat", "Create Repeat"},
      {"edit_cut", "Create Cut"},            {"edit_skip", "Create Skip"},
      {"edit_tempo", "Scale Tempo"},         {"edit_transpose", "Transpose Key"},
      {"edit_click", "Change Click Resolution"}, {"edit_caesura", "Create Caesura"},
      {"edit_marker", "Create Marker"},      {"edit_osc", "Create OSC Command"},
  };
  for (const ToolOpening& tool : tools) {
    window->requestActivate();
    Click(window, Child(window, tool.button));
    QQuickWindow* opened = Visible(tool.title);
    if (QString(tool.title) == "Change Click Resolution") {
      QQuickWindow* notice = Visible("About Click in Arbor|Deck");
      ExpectWhole(notice, "click notice");
      Close(notice);
    }
    ExpectWhole(opened, tool.title);
    Close(opened);
  }
}

}  // namespace
