// The start bench's reference (shell_bench.cpp, mode "start"): a bare Qt Quick
// window with a tool bar, set up as the program sets itself up (the Basic style,
// the same scaling policy, a QML engine with the modules' import path, its
// document compiled ahead of time as the program's are), in a program that links
// Qt alone, so it carries none of the program's libraries or QML modules. The
// same watch as the program's child reports its first frame (first_frame_watch.h).
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

#include "first_frame_watch.h"

int main(int argc, char** argv) {
  qAddPreRoutine([] { bench_start::InstallFirstFrameWatch(); });
  QQuickStyle::setStyle("Basic");
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  engine.load(QUrl("qrc:/qt/qml/BareWindow/BareWindow.qml"));
  if (engine.rootObjects().isEmpty()) return 1;
  return app.exec();
}
