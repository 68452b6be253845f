// GoogleTest entry for tests that need a QGuiApplication (QML engines, windows). The tests
// run on the GUI thread with the application's event loop available to them.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickStyle>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs the program outside the test environment; stay headless there too.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QQuickStyle::setStyle("Basic");
  QGuiApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
