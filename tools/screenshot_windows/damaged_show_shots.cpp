/*
 * Starts the real launcher on a freshly made demo show in a temporary data folder and saves
 * pictures of what appears. InstallDemoShow prepares that folder and points this process at it, so
 * it must run before a launcher is created. The two start-up scenarios then spoil something, wait
 * for the resulting windows by polling while events are processed, and take their pictures. Each
 * tears down the launcher before its engine. SaveToolsMenu instead works on a window that is
 * already open.
 */
#include "damaged_show_shots.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QWindow>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QSettings>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTest>
#include <QUdpSocket>

#include <cstdio>
#include <memory>

#include "arbor_deck_player_factory.h"
#include "launcher.h"
#include "musical_main_controller.h"
#include "osc_settings.h"
#include "vell/current_show.h"

// Returns the show folder, or an empty string when the show could not be made. The caller must
// keep home alive while the show is in use, because QTemporaryDir deletes the folder when
// destroyed.
QString InstallDemoShow(const QTemporaryDir& home) {
  const QString showFolder = QDir(home.path()).filePath("arbor_deck/Demo Musical");
  QProcess maker;
  maker.setProcessChannelMode(QProcess::ForwardedChannels);
  maker.start(QCoreApplication::applicationDirPath() + "/make-demo-show", {showFolder});
  // Waits up to five minutes, since the tool encodes the audio of every song.
  if (!maker.waitForFinished(300000) || maker.exitCode() != 0) {
    std::fprintf(stderr, "the demo show could not be made\n");
    return {};
  }
  // Changes the environment of the whole process, and it stays changed after the return.
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  const QString dataFolder = QDir(home.path()).filePath("arbor_deck");
  CurrentShow show;
  show.show_name = "Demo Musical";
  show.customer_name = "Arbor Players";
  show.show_folder = showFolder.toStdString();
  vell::WriteCurrentShow(show, QDir(dataFolder).filePath(vell::kCurrentShowFileName).toStdString());
  QSettings(QDir(dataFolder).filePath("general_settings.vell"), QSettings::IniFormat).sync();
  // OSC on a port that is free now, as an operator's own port would be.
  QUdpSocket probe;
  // Port 0 lets the system choose a free port. The probe gives it up when this function returns,
  // so it can be bound again afterwards.
  probe.bind(QHostAddress::LocalHost, 0);
  vell::osc::OscSettings(true, probe.localPort()).Write(QDir(dataFolder).filePath("osc_settings.vell").toStdString());
  return showFolder;
}

// The result tells only whether the picture was saved; a submenu that stays closed is reported on
// stderr and the picture is taken anyway.
bool SaveToolsMenu(QQuickWindow* window, const QDir& folder, const SaveFunction& save) {
  auto clickCentre = [window](QQuickItem* item) {
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
  };
  auto* icon = window->findChild<QQuickItem*>("responsiveMenu");
  auto* top = window->findChild<QObject*>("topMenu");
  if (!icon || !top) {
    std::fprintf(stderr, "tools menu: the menu icon was not found\n");
    return false;
  }
  if (QObject* modeBar = window->findChild<QObject*>("modeBar")) modeBar->setProperty("currentIndex", 0);
  window->requestActivate();
  QTest::qWait(300);
  clickCentre(icon);
  // Polls for up to two seconds and leaves early once the menu is open.
  for (int i = 0; i < 40 && !top->property("opened").toBool(); ++i) QTest::qWait(50);
  if (!top->property("opened").toBool()) QMetaObject::invokeMethod(top, "open");  // the icon's own action
  for (int i = 0; i < 40 && !top->property("opened").toBool(); ++i) QTest::qWait(50);
  QObject* tools = nullptr;
  // The class check separates the submenu itself from other objects titled "Tools"; inherits
  // compares class names.
  for (QObject* child : top->findChildren<QObject*>())
    if (child->inherits("QQuickMenu") && child->property("title").toString() == "Tools") tools = child;
  for (auto* text : top->findChildren<QQuickItem*>("menuItemText")) {
    if (text->property("text").toString() != "Tools" || !text->isVisible()) continue;
    const QPoint centre = text->mapToScene(QPointF(text->width() / 2, text->height() / 2)).toPoint();
    QTest::mouseMove(window, centre);  // a submenu opens on hover
    QTest::qWait(500);
    if (tools && !tools->property("opened").toBool()) clickCentre(text);
  }
  // Last resort when neither hovering nor clicking opened the submenu, or when its label was not
  // found.
  if (tools && !tools->property("opened").toBool()) QMetaObject::invokeMethod(tools, "open");
  for (int i = 0; i < 20 && tools && !tools->property("opened").toBool(); ++i) QTest::qWait(50);
  if (!tools || !tools->property("opened").toBool()) std::fprintf(stderr, "tools menu: it did not open\n");
  const bool ok = save(window, folder, "tools_menu.png");
  QMetaObject::invokeMethod(top, "close");
  return ok;
}

namespace {

QObject* VisibleWindowWithHeading(const QString& heading) {
  for (QWindow* window : QGuiApplication::allWindows())
    if (window->isVisible() && window->property("title").toString() == heading) return window;
  return nullptr;
}

}  // namespace

// A dialog that is missing or cannot be saved makes the result false but the next case still runs;
// a failed installation ends the function at once.
bool SaveDamagedShowDialogs(const QDir& folder, const SaveFunction& save) {
  bool ok = true;
  // The removed paths must match the names make-demo-show gives its files. If they drift apart,
  // nothing is removed and the expected dialog does not come up.
  const struct {
    const char* removed;
    const char* heading;
    const char* file;
  } cases[] = {
      {"Arbor Players-Demo Musical.showdata", "Loading Show Failed", "loading_show_failed.png"},
      {"data/01-overture.ogg", "Playback Error", "playback_error_missing_song.png"},
  };
  for (const auto& damage : cases) {
    // Declared before the engine and the launcher, so the folder outlives both.
    QTemporaryDir home;
    const QString showFolder = InstallDemoShow(home);
    if (showFolder.isEmpty()) return false;
    QFile::remove(QDir(showFolder).filePath(damage.removed));
    QQmlApplicationEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    auto launcher = std::make_unique<vell::qt::Launcher>(&engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(),
                                                         nullptr);
    QObject* dialog = nullptr;
    // Allows ten seconds for the dialog, 200 rounds of 50 ms.
    for (int i = 0; i < 200 && !(dialog = VisibleWindowWithHeading(damage.heading)); ++i) QTest::qWait(50);
    ok &= dialog != nullptr && save(dialog, folder, damage.file);
    HideWindows();
    // Its windows go while their engine is still there.
    launcher.reset();
    // Objects released with deleteLater wait for an event loop; this delivers their deletion now,
    // for all receivers, before the engine goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return ok;
}

namespace {

// A message dialog's heading; empty for every other window.
QString Heading(QWindow* window) {
  // The search follows object ownership, which can reach into other windows, so only a heading
  // shown in this very window counts.
  for (auto* heading : window->findChildren<QQuickItem*>("dialogHeading"))
    if (heading->window() == window) return heading->property("text").toString();
  return {};
}

// A message dialog open over the main window, or null.
QWindow* OpenMessage(QObject* mainWindow) {
  for (QWindow* window : QGuiApplication::allWindows())
    if (window->transientParent() == mainWindow && window->isVisible() && !Heading(window).isEmpty()) return window;
  return nullptr;
}

// Clicks each visible item of that name in this window and does nothing when there is none, so
// callers can name a control that not every message has.
void ClickOn(QWindow* window, const char* name) {
  for (auto* item : window->findChildren<QQuickItem*>(name))
    if (item->window() == window && item->isVisible())
      QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                        item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

}  // namespace

bool SaveStartMessages(const QDir& folder) {
  QTemporaryDir home;
  const QString showFolder = InstallDemoShow(home);
  if (showFolder.isEmpty()) return false;
  // Another program holds the OSC port, and the newest edit log is of a newer format.
  vell::osc::OscSettings settings;
  settings.Read(QDir(home.path()).filePath("arbor_deck/osc_settings.vell").toStdString());
  QUdpSocket holder;
  // Takes the port on all addresses and refuses to share it, so the launcher started below finds
  // it occupied. The socket stays bound until the function returns.
  holder.bind(QHostAddress::Any, static_cast<quint16>(settings.listenPort), QUdpSocket::DontShareAddress);
  const QDir show(showFolder);
  QFile log(show.filePath(show.entryList({"*.logdata"}, QDir::Files, QDir::Name).constLast()));
  if (log.open(QIODevice::ReadWrite)) {
    QJsonObject root = QJsonDocument::fromJson(log.readAll()).object();
    root["formatVersion"] = QJsonArray{1, 9};
    // Emptying the file first leaves no remains of the old text behind a shorter new one.
    log.resize(0);
    log.write(QJsonDocument(root).toJson());
    log.close();
  }
  QQmlApplicationEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  auto launcher = std::make_unique<vell::qt::Launcher>(&engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(),
                                                       nullptr);
  QObject* mainWindow = launcher->GetMainController() ? launcher->GetMainController()->GetQmlObject() : nullptr;
  bool ok = mainWindow != nullptr;
  int shown = 0;
  QWindow* message = nullptr;
  // Handles one message per round: find it, picture it, dismiss it. The loop ends when no message
  // appears within five seconds, or after a picture that could not be saved.
  while (ok) {
    for (int i = 0; i < 100 && !(message = OpenMessage(mainWindow)); ++i) QTest::qWait(50);
    if (!message) break;
    QTest::qWait(800);  // the window manager places it; its icon loads
    // The whole screen: the message over the main window, as the operator sees it.
    const QString path = folder.filePath(QString("start_message_%1.png").arg(++shown));
    // Window id 0 stands for the entire screen.
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ok &= !image.isNull() && image.save(path);
    std::printf("%s: %s\n", qPrintable(path), qPrintable(Heading(message)));
    ClickOn(message, "acknowledgeCheckbox");
    ClickOn(message, "okButton");
    // Waits for this message to close, so that the next search does not find it again and count it
    // twice.
    for (int i = 0; i < 100 && message->isVisible(); ++i) QTest::qWait(50);
  }
  HideWindows();
  // Its windows go while their engine is still there.
  launcher.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Exactly three messages are expected; one more or one fewer counts as failure.
  return ok && shown == 3;
}

// Hides every visible top-level window, then lets events run for 100 ms so the hiding takes effect
// before the caller goes on.
void HideWindows() {
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (window->isVisible()) window->hide();
  QTest::qWait(100);
}
