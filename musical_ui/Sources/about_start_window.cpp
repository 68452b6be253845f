#include "about_start_window.h"

#include "about_window_controller.h"
#include "player_factory.h"
#include "qml_controller.h"

#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace vell::qt {

namespace {

constexpr const char* kAboutWindowUrl = "qrc:/qt/qml/com/brindlewick/vell_ui/qml/AboutWindow.qml";
constexpr const char* kThemeUrl = "qrc:/qt/qml/com/brindlewick/vell_ui/qml/VellTheme.qml";

// The window takes the theme's dark background so that it frames the popup like the main
// window will.
QColor ThemeBackground(QQmlEngine* engine) {
  QQmlComponent component(engine, QUrl(QString::fromLatin1(kThemeUrl)));
  std::unique_ptr<QObject> theme(component.create());
  return theme ? theme->property("dark_background_color").value<QColor>() : QColor(27, 27, 27);
}

}  // namespace

QString AboutStartWindow::AcknowledgementsPath(const QString& folderName) {
  return ":/qt/qml/com/brindlewick/" + folderName + "2_ui/resources/text/acknowledgements.txt";
}

AboutStartWindow::AboutStartWindow(QQmlEngine* engine,
                                   std::unique_ptr<vell::PlayerFactory> factory, QObject* parent)
    : QObject(parent), factory_(std::move(factory)), window_(std::make_unique<QQuickWindow>()) {
  window_->setTitle(factory_->displayName);
  window_->setColor(ThemeBackground(engine));
  window_->resize(600, 440);

  aboutItem_ = std::make_unique<QmlController>(engine, QUrl(QString::fromLatin1(kAboutWindowUrl)),
                                               window_->contentItem(), true);
  QObject* aboutItem = aboutItem_->GetQmlObject();
  if (aboutItem == nullptr) {
    window_->show();  // nothing to show but an empty window; closing it ends the run
    return;
  }
  about_ = std::make_unique<AboutWindowController>(
      aboutItem, engine, factory_->GetVersionText(), factory_->longLogoUrl,
      AcknowledgementsPath(factory_->folderName), factory_->GetBuildTag());

  // The popup is the About item's one Popup child; when it closes, the window goes too.
  for (QObject* child : aboutItem->findChildren<QObject*>()) {
    if (child->inherits("QQuickPopup")) {
      popup_ = child;
      connect(child, SIGNAL(closed()), this, SLOT(PopupClosed_()));
      break;
    }
  }
  window_->show();
  about_->InvokeQmlFunction("open");
}

AboutStartWindow::~AboutStartWindow() {
  // Tearing the item down closes its popup; that must not close a window being destroyed.
  if (!popup_.isNull()) {
    disconnect(popup_.data(), nullptr, this, nullptr);
  }
  about_.reset();
  aboutItem_.reset();
  window_.reset();
}

void AboutStartWindow::PopupClosed_() { window_->close(); }

}  // namespace vell::qt
