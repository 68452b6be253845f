#include "outside_text_shot.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <string>

#include "arbor_deck_player_factory.h"
#include "cl/change_log.h"
#include "cl/events.h"
#include "launcher.h"
#include "musical_main_controller.h"

bool SaveMarkersAsTyped(const QDir& folder, const SaveFunction& save) {
  QTemporaryDir home;
  const QString showFolder = InstallDemoShow(home);
  if (showFolder.isEmpty()) return false;
  // Whatever a window fetches from this address reaches the listener.
  QTcpServer listener;
  if (!listener.listen(QHostAddress::LocalHost, 0)) return false;
  const QString picture = QDir(home.path()).filePath("tall.png");
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(Qt::red);
  if (!image.save(picture)) return false;
  // Bars of the first song (a pickup beat, then bars of four beats of 960 ticks) that
  // the timeline shows at its first zoom, apart enough for each label to show whole.
  const struct {
    QString text;
    int bar;
  } markers[] = {{QStringLiteral("<img src=\"http://127.0.0.1:%1/x.png\">").arg(listener.serverPort()), 2},
                 {QStringLiteral("<b>x</b>"), 4},
                 {QStringLiteral("<img src=\"file://%1\">").arg(picture), 5},
                 {QStringLiteral("&amp;"), 8}};
  QDirIterator logs(showFolder, {"*.logdata"}, QDir::Files, QDirIterator::Subdirectories);
  while (logs.hasNext()) {
    const std::string path = logs.next().toStdString();
    CL::ChangeLog log(path);
    int n = 0;
    for (const auto& marker : markers) {
      const auto tick = 960u + static_cast<unsigned int>(marker.bar - 1) * 4u * 960u;
      log.SongLogFor("1").Append(
          std::make_shared<CL::Marker>(tick, marker.text.toStdString(), "as-typed-" + std::to_string(++n)));
    }
    log.SaveToFile(path);
  }

  QQmlApplicationEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  auto launcher =
      std::make_unique<vell::qt::Launcher>(&engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(), nullptr);
  auto* main = launcher->GetMainController();
  auto* window = main ? qobject_cast<QQuickWindow*>(main->GetQmlObject()) : nullptr;
  if (window == nullptr || !QTest::qWaitForWindowExposed(window)) {
    std::fprintf(stderr, "markers_as_typed.png: the main window did not open\n");
    return false;
  }
  QTest::qWait(1500);  // the timeline's labels, and any fetch a label would start
  bool ok = save(window, folder, "markers_as_typed.png");
  if (listener.hasPendingConnections()) {
    std::fprintf(stderr, "markers_as_typed.png: a window fetched what a marker's text named\n");
    ok = false;
  }
  HideWindows();
  // The windows go while their engine is still there, as when the program closes.
  launcher.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return ok;
}
