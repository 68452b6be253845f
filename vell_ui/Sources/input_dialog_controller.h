#pragma once

// vell::qt::InputDialogController shows the module's FlatInputWindow at once: a modal prompt
// with a heading, a message, an optional confirmation box, an optional input field and up to
// three buttons (Cancel, OK and a "negate" button labelled by the caller). When the user
// accepts, the text of the input field, exactly as typed, goes to the callback.
//
// Ownership: the controller's QObject parent is the given parent. The window has no parent
// and is never deleted by the controller: whoever uses the prompt deletes it (typically,
// deferred, when it emits accepted() or cancelled()). Deleting the controller while the prompt
// is visible leaves it visible; answering it afterwards calls no callback.
//
// GUI thread only. A document that cannot be loaded is reported on standard error; the
// controller then has no window, SetDialogProperty does nothing and nothing is ever accepted.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <string>

class QQmlEngine;

namespace vell::qt {

class InputDialogController : public QObject {
  Q_OBJECT

 public:
  // type: 0 error, 1 warning, 2 info, 3 lock, anything else info.
  InputDialogController(const std::string& text, const std::string& title, int type,
                        QObject* parent, QQmlEngine* engine,
                        std::function<void(std::string)> onAccepted, bool showConfirmation);
  ~InputDialogController() override;

  static const char* const kDocumentUrl;

  QObject* GetWindow() const;
  // Sets the text above the confirmation box; does nothing without a window.
  void SetConfirmationPreamble(const QString& preamble);
  // Sets the window's property of that name; does nothing without a window.
  void SetDialogProperty(const QString& name, const QVariant& value);

 private slots:
  void accepted();

 private:
  QPointer<QObject> window_;
  std::function<void(std::string)> onAccepted_;
};

}  // namespace vell::qt
