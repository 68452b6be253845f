/*
 * Photographs the error that start-up shows when a downloaded show data file does not read. A demo
 * show is installed in one temporary folder and copied to a second, where the copy's data file is
 * overwritten before the fake service opens a session on it. The session's address goes into the
 * settings file under the first folder before the launcher is constructed. The function then runs
 * the event loop until the error window appears and saves it.
 */
#include "refused_download_shot.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <memory>

#include "arbor_deck_player_factory.h"
#include "launcher.h"
#include "shell_environment.h"

bool SaveRefusedShowDataMessage(const QDir& folder, const SaveFunction& save) {
  const QString control = QString::fromLocal8Bit(qgetenv("VELL_FAKE_WEB_CONTROL"));
  if (control.isEmpty()) {
    std::fprintf(stderr, "refused show data: the fake web service is not running\n");
    return false;
  }
  // Both folders are declared before the engine and launcher, so they are deleted after them, on
  // each return path.
  QTemporaryDir home;
  QTemporaryDir served;
  const QString showFolder = InstallDemoShow(home);
  if (showFolder.isEmpty()) return false;
  QProcess copy;
  copy.start("cp", {"-a", showFolder + "/.", served.path()});
  if (!copy.waitForFinished(60000) || copy.exitCode() != 0) return false;
  QFile showData(QDir(served.path()).filePath("Arbor Players-Demo Musical.showdata"));
  if (!showData.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  showData.write(QByteArray(1234, 'x'));
  showData.close();
  const QJsonObject session = shell_test::HttpJson(
      "POST", control + "/sessions",
      {{"show_folder", served.path()}, {"customer_name", "Arbor Players"}, {"show_name", "Demo Musical"}});
  if (!session.contains("api")) {
    std::fprintf(stderr, "refused show data: the fake web service made no session: %s\n",
                 QJsonDocument(session).toJson().constData());
    return false;
  }
  QSettings settings(QDir(home.path()).filePath("arbor_deck/general_settings.vell"), QSettings::IniFormat);
  settings.beginGroup("web_service");
  settings.setValue("base_url", session["api"].toString());
  settings.setValue("ca_certificate_file", QString::fromLocal8Bit(qgetenv("VELL_FAKE_WEB_CA")));
  settings.endGroup();
  // Writes the keys to disk now instead of at a later event loop turn.
  settings.sync();

  QQmlApplicationEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  auto launcher = std::make_unique<vell::qt::Launcher>(&engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(),
                                                       nullptr);
  QWindow* dialog = nullptr;
  // Waits at most 1200 x 50 ms, about 60 seconds; qWait runs the event loop in between, so the
  // start-up work can proceed.
  for (int i = 0; i < 1200 && !dialog; ++i) {
    for (QWindow* window : QGuiApplication::allWindows())
      if (window->isVisible() && window->property("title").toString() == "Error") dialog = window;
    if (!dialog) QTest::qWait(50);
  }
  QTest::qWait(300);
  const bool ok = dialog != nullptr && save(dialog, folder, "download_refused_show_data.png");
  if (!dialog) std::fprintf(stderr, "refused show data: no end message appeared\n");
  HideWindows();
  // Its windows go while their engine is still there.
  launcher.reset();
  // Carries out pending deleteLater calls now, while the engine exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return ok;
}
