#pragma once
// Loads a document of the main window's module into a real engine and finds
// items by object name.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <QVariant>

#include <memory>
#include <stdexcept>

namespace shell_test {

inline void PrepareEngine(QQmlEngine& engine) { engine.addImportPath("qrc:/qt/qml"); }

// Creates the document; fails the test on any QML error.
inline std::unique_ptr<QObject> Create(QQmlEngine& engine, const QString& url,
                                       const QVariantMap& initial = {}) {
  QQmlComponent component(&engine, QUrl(url));
  if (component.isError()) throw std::runtime_error(component.errorString().toStdString());
  std::unique_ptr<QObject> object(component.createWithInitialProperties(initial));
  if (!object) throw std::runtime_error(component.errorString().toStdString());
  return object;
}

inline QObject* Child(QObject* root, const char* name) {
  QObject* child = root->findChild<QObject*>(QString::fromLatin1(name));
  if (!child) throw std::runtime_error(std::string("no child named ") + name);
  return child;
}

// The centre of an item in its window's coordinates.
inline QPoint Centre(QObject* object) {
  auto* item = qobject_cast<QQuickItem*>(object);
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Runs the event loop until the condition holds or the time is up; QtTest's
// QTRY macros do not report to GoogleTest, so every wait goes through this.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(5);
  }
  return true;
}

inline void Click(QQuickWindow* window, QObject* item) {
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, Centre(item));
}

}  // namespace shell_test
