#pragma once

// vell::qt::AboutStartWindow is what the program shows at start until the show launcher
// exists: a window holding the About popup with this product's version, logo and
// acknowledgements. Closing the popup closes the window, which ends the event loop.
//
// It owns the product description, the window and the About item (through their controller).
// GUI thread only.

#include <QObject>
#include <QPointer>

#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace vell {
class PlayerFactory;
}

namespace vell::qt {

class AboutWindowController;
class QmlController;

class AboutStartWindow : public QObject {
  Q_OBJECT

 public:
  AboutStartWindow(QQmlEngine* engine, std::unique_ptr<vell::PlayerFactory> factory,
                   QObject* parent);
  ~AboutStartWindow() override;

  QQuickWindow* GetWindow() const { return window_.get(); }
  AboutWindowController* GetAboutController() const { return about_.get(); }

  // The acknowledgements text's resource path for a product's folder name.
  static QString AcknowledgementsPath(const QString& folderName);

 private slots:
  void PopupClosed_();

 private:
  std::unique_ptr<vell::PlayerFactory> factory_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QmlController> aboutItem_;
  std::unique_ptr<AboutWindowController> about_;
  QPointer<QObject> popup_;
};

}  // namespace vell::qt
