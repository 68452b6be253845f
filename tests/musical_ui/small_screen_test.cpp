// The real program on a 1366x768 screen, the smallest it is made for, under a window
// manager (tools/lib/under-window-manager runs this program on a screen of that size).
// The screen leaves less than 1366x768 for the main window once its title bar is
// drawn: maximized, the window must still lie whole on the screen with every line of
// its Music Edit and Score tabs in view. The show's notices (edits the player plays
// otherwise than the log asks) open over it, each in a window that says what it is,
// fits the screen, reads to its last line by keys and closes with Escape or Return;
// a long list shows its first lines and leaves every line on standard error;
// a notice left open goes with the program.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <memory>
#include <string>

#include "cl/change_log.h"
#include "cl/events.h"
#include "controls_in_view.h"
#include "shell_on_demo_show_fixture.h"
#include "stderr_capture.h"
#include "x_desktop.h"

using namespace shell_test;
using x_desktop::ClientOnScreen;
using x_desktop::Framed;
using x_desktop::SettledFrame;
using x_desktop::XConnection;

namespace {

bool OnAnXDisplay() { return QGuiApplication::platformName() == "xcb" && XConnection(); }

// The main window's tab with this text.
QQuickItem* ModeTab(QQuickWindow* window, const QString& text) {
  for (auto* tab : Child(window, "modeBar")->findChildren<QQuickItem*>())
    if (tab->inherits("QQuickTabButton") && tab->property("text").toString() == text) return tab;
  return nullptr;
}

QString Describe(const QRect& r) { return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

class MainWindowOnASmallScreen : public ShellOnTheDemoShow {
 protected:
  void SetUp() override {
    if (!OnAnXDisplay()) GTEST_SKIP() << "needs an X display with a window manager (run through tools/lib/under-window-manager)";
    ShellOnTheDemoShow::SetUp();
  }
};

TEST_F(MainWindowOnASmallScreen, maximizedItLiesOnTheScreenWithEveryLineOfBothTabsInView) {
  const QRect screen = window->screen()->geometry();
  ASSERT_EQ(screen.size(), QSize(1366, 768)) << "the display is not the small screen this test is about";
  ASSERT_TRUE(WaitFor([&] { return Framed(window); })) << "no window manager frames it";
  window->showMaximized();  // as the title bar's button asks the window manager
  ASSERT_TRUE(WaitFor([&] { return (window->windowStates() & Qt::WindowMaximized) != 0; }));
  const QRect frame = SettledFrame(window);
  EXPECT_TRUE(screen.contains(frame)) << "the frame lies at " << Describe(frame).toStdString() << " on a screen of "
                                      << Describe(screen).toStdString();

  const struct {
    const char* tab;
    const char* lastLine;  // the line at the foot of the tab
  } tabs[] = {{"Music Edit", "editPanel"}, {"Score", "pageText"}};
  for (const auto& shown : tabs) {
    SCOPED_TRACE(shown.tab);
    QQuickItem* tab = ModeTab(window, shown.tab);
    ASSERT_NE(tab, nullptr);
    Click(window, tab);
    ASSERT_TRUE(WaitFor([&] { return tab->property("checked").toBool(); }));
    QTest::qWait(300);  // the tab's pages load and lay out
    // The part of the window on the screen, in the window's coordinates.
    const QRect client = ClientOnScreen(window);
    const QRectF onScreen = QRectF(screen.translated(-client.topLeft())).intersected(QRectF(QPointF(0, 0), client.size()));
    auto* foot = qobject_cast<QQuickItem*>(Child(window, shown.lastLine));
    const QRectF footArea = foot->mapRectToScene(QRectF(0, 0, foot->width(), foot->height()));
    EXPECT_TRUE(foot->isVisible() && onScreen.adjusted(-0.5, -0.5, 0.5, 0.5).contains(footArea))
        << shown.lastLine << " \"" << foot->property("text").toString().toStdString() << "\" at "
        << Describe(footArea.toRect()).toStdString() << " in a window of which " << Describe(onScreen.toRect()).toStdString()
        << " shows";
    const QStringList outside = ControlsOutside(window, onScreen);
    EXPECT_TRUE(outside.isEmpty()) << outside.size() << " controls off the screen, among them: "
                                   << outside.mid(0, 6).join("; ").toStdString();
  }
  EXPECT_TRUE(Child(window, "pageText")->property("text").toString().startsWith("Page "));
}

// The demo show's logs with edits the player plays otherwise than they ask: click
// counts the bars cannot take (a long list), a tempo scale and a transposition beyond
// the player's range.
class NoticesOnASmallScreen : public ShellOnTheDemoShow {
 protected:
  static constexpr int kClickEdits = 10000;

  void SetUp() override {
    if (!OnAnXDisplay()) GTEST_SKIP() << "needs an X display with a window manager (run through tools/lib/under-window-manager)";
    ShellOnTheDemoShow::SetUp();
    if (!HasFatalFailure()) standardError = captured->Text();
    captured.reset();
  }

  void BeforeLaunch() override {
    QDirIterator logs(installation->ShowFolder(), {"*.logdata"}, QDir::Files, QDirIterator::Subdirectories);
    int edited = 0;
    while (logs.hasNext()) {
      const std::string path = logs.next().toStdString();
      CL::ChangeLog log(path);
      CL::SongLog& song = log.SongLogFor("1");
      // Seven clicks in a bar of four beats; one id reads as markup.
      for (int n = 0; n < kClickEdits; ++n)
        song.Append(std::make_shared<CL::Click>(960u + 48u * n, 1008u + 48u * n,
                                                n == 0 ? "<b>click</b>" : "click-" + std::to_string(n), 7));
      song.Append(std::make_shared<CL::TempoScale>(9600u, 19200u, "too-fast", 3.0));
      song.Append(std::make_shared<CL::Transpose>(24000u, 28800u, "too-high", 9));
      log.SaveToFile(path);
      ++edited;
    }
    ASSERT_GT(edited, 0);
    // Whatever the program writes to standard error while it starts.
    captured = std::make_unique<StderrCapture>();
  }

  // The notice open with this heading, or null.
  static QQuickWindow* Notice(const QString& heading) {
    for (QWindow* candidate : QGuiApplication::allWindows())
      if (candidate->isVisible() && candidate->property("title").toString() == heading &&
          candidate->findChild<QObject*>("dialogMessage"))
        return qobject_cast<QQuickWindow*>(candidate);
    return nullptr;
  }

  std::unique_ptr<StderrCapture> captured;
  std::string standardError;
};

TEST_F(NoticesOnASmallScreen, eachSaysWhatItIsFitsTheScreenReadsToItsLastLineByKeysAndClosesByKey) {
  const QString clickEdits = QString::fromStdString(player->GetModifiedClickEditLog());
  const QStringList listed = clickEdits.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(listed.size(), 1 + kClickEdits) << "a heading and a line for each click edit";
  const QString firstLines = QStringList(listed.mid(0, 200)).join('\n') + '\n';

  const struct {
    const char* heading;
    xcb_keysym_t closeKey;
    QString text;  // as the notice shows it
  } notices[] = {
      {"Click Edits Changed", x_desktop::kEscape,
       firstLines + QString("... and %1 more. The whole list is written to the program's standard error.")
                        .arg(kClickEdits + 1 - 200)},
      {"Tempo and Key Edits Changed", x_desktop::kReturn, QString::fromStdString(player->GetTempoScaleWarnings())},
  };
  ASSERT_EQ(notices[1].text.count('\n'), 2) << "a line for the tempo scale and one for the transposition";
  // Both are open at once, beside the main window, which stays in use.
  for (const auto& notice : notices) ASSERT_TRUE(WaitFor([&] { return Notice(notice.heading) != nullptr; })) << notice.heading;
  QQuickItem* scoreTab = ModeTab(window, "Score");
  Click(window, scoreTab);
  EXPECT_TRUE(WaitFor([&] { return scoreTab->property("checked").toBool(); })) << "the notices hold the main window";

  const QRect available = window->screen()->availableGeometry();
  for (const auto& notice : notices) {
    SCOPED_TRACE(notice.heading);
    QQuickWindow* shown = Notice(notice.heading);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    ASSERT_TRUE(WaitFor([&] { return Framed(shown); })) << "no window manager frames it";
    EXPECT_EQ(x_desktop::TitleOnScreen(shown), notice.heading) << "the title bar does not say what it is";
    EXPECT_EQ(qmlEngine(shown), engine.get()) << "a notice made in an engine of its own outlives the program's";
    const QRect frame = SettledFrame(shown);
    EXPECT_TRUE(available.contains(frame)) << "the frame lies at " << Describe(frame).toStdString();

    auto* text = qobject_cast<QQuickItem*>(Child(shown, "dialogMessage"));
    auto* area = qobject_cast<QQuickItem*>(Child(shown, "dialogMessageArea"));
    EXPECT_EQ(text->property("text").toString(), notice.text);
    EXPECT_EQ(text->property("textFormat").toInt(), 0) << "the list is read as markup";  // Text.PlainText

    // A click on the text gives the notice the keys; then Page Down until the text moves
    // no further: its last line is in view.
    const QPointF middle = area->mapToScene(QPointF(area->width() / 2, area->height() / 2));
    x_desktop::ClickOnScreen(ClientOnScreen(shown).topLeft() + middle.toPoint());
    ASSERT_TRUE(WaitFor([&] { return QGuiApplication::focusWindow() == shown; })) << "the click does not focus it";
    for (double before = -1; before != area->property("contentY").toReal();) {
      before = area->property("contentY").toReal();
      ASSERT_TRUE(x_desktop::PressKey(x_desktop::kPageDown));
      WaitFor([&] { return area->property("contentY").toReal() != before; }, 500);
    }
    const double bottom = area->property("contentY").toReal() + area->height();
    EXPECT_GE(bottom, text->height() - 0.5) << "the last line stays below the window's edge";
    EXPECT_LE(shown->height(), available.height()) << "the window is taller than the screen";

    ASSERT_TRUE(x_desktop::PressKey(notice.closeKey));
    EXPECT_TRUE(WaitFor([&] { return !shown->isVisible(); })) << "the key leaves the notice open";
  }
  EXPECT_NE(standardError.find(clickEdits.toStdString()), std::string::npos)
      << "the whole list is not on standard error";
}

// Found by what it says, whatever kind of window shows it.
QWindow* WindowSaying(const QString& words) {
  for (QWindow* candidate : QGuiApplication::allWindows())
    if (candidate->isVisible())
      for (auto* item : candidate->findChildren<QQuickItem*>())
        if (item->inherits("QQuickText") && item->property("text").toString().contains(words)) return candidate;
  return nullptr;
}

TEST_F(NoticesOnASmallScreen, aNoticeLeftOpenGoesWithTheProgram) {
  QPointer<QWindow> notice;
  ASSERT_TRUE(WaitFor([&] { return (notice = WindowSaying("clicks per bar changed to")) != nullptr; }));
  launcher.reset();  // the operator ends the program with the notice open
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(notice.isNull()) << "the notice's window outlives the main window";
}

}  // namespace
