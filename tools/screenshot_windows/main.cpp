// Writes PNGs of the program's windows for a person to look at: the About window, the
// acknowledgements window, a message dialog and the prompt, each created through its real
// controller. Usage: vell_screenshot <output folder>
#include "about_start_window.h"
#include "about_window_controller.h"
#include "arbor_deck_player_factory.h"
#include "dialog_controller.h"
#include "input_dialog_controller.h"
#include "rich_text.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(com_brindlewick_vell_uiPlugin)
Q_IMPORT_QML_PLUGIN(com_brindlewick_arbor_deck2_uiPlugin)

namespace {

bool Save(QObject* object, const QDir& folder, const QString& name) {
  auto* window = qobject_cast<QQuickWindow*>(object);
  if (window == nullptr || !QTest::qWaitForWindowExposed(window)) {
    std::fprintf(stderr, "%s: no window to take\n", qPrintable(name));
    return false;
  }
  QTest::qWait(600);  // popups' enter transitions, image loading
  const QImage image = window->grabWindow();
  const QString path = folder.filePath(name);
  if (image.isNull() || !image.save(path)) {
    std::fprintf(stderr, "%s: could not be written\n", qPrintable(path));
    return false;
  }
  std::printf("%s (%dx%d)\n", qPrintable(path), image.width(), image.height());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QQuickStyle::setStyle("Basic");
  QGuiApplication application(argc, argv);
  const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
  if (!folder.mkpath(".")) {
    std::fprintf(stderr, "cannot make %s\n", qPrintable(folder.path()));
    return 1;
  }
  QQmlEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  bool ok = true;

  vell::qt::AboutStartWindow start(&engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(),
                                   nullptr);
  ok &= Save(start.GetWindow(), folder, "about.png");

  QMetaObject::invokeMethod(start.GetAboutController()->GetQmlObject(), "acknowledgementsClicked");
  auto* acknowledgements = start.GetAboutController()->GetAcknowledgementsController();
  ok &= acknowledgements && Save(acknowledgements->GetQmlObject(), folder, "acknowledgements.png");

  vell::qt::DialogController message(
      vell::qt::RichMessage("The edit could not be completed because:\n" +
                            vell::qt::EscapeOutsideText(std::string(
                                "bar 12 lies outside song <b>3</b> (see <a href=\"x\">log</a>)"))),
      "Edit Failed", 0, nullptr, &engine, nullptr, true, "", false, false, false, "Acknowledge");
  ok &= Save(message.GetQmlObject(), folder, "message_dialog.png");

  vell::qt::InputDialogController prompt("You have unsaved changes to the edit log.",
                                         "Unsaved Changes", 1, nullptr, &engine, nullptr, false);
  prompt.SetDialogProperty("acceptButtonText", "Save and Close");
  prompt.SetDialogProperty("negateButtonText", "Close Without Saving");
  prompt.SetDialogProperty("showNegateButton", true);
  prompt.SetDialogProperty("showInputField", false);
  ok &= Save(prompt.GetWindow(), folder, "prompt.png");
  delete prompt.GetWindow();

  return ok ? 0 : 1;
}
