/*
 * Loads the prompt's document, creates its window, fills it and shows it, all within the
 * constructor. window_ is set only once creation succeeds, and the setters and the slot test it,
 * so after a failed load or the window's deletion they do nothing. The window's accepted() signal
 * leads to the slot of the same name, which reads the typed value and hands it to the stored
 * callback.
 */
#include "input_dialog_controller.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>

#include <cstdio>

namespace vell::qt {

const char* const InputDialogController::kDocumentUrl =
    "qrc:/qt/qml/com/brindlewick/vell_ui/qml/FlatInputWindow.qml";

namespace {

QString TypeName(int type) {
  switch (type) {
    case 0:
      return QStringLiteral("error");
    case 1:
      return QStringLiteral("warning");
    case 3:
      return QStringLiteral("lock");
    default:
      return QStringLiteral("info");
  }
}

void WriteToStandardError(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
  std::fflush(stderr);
}

}  // namespace

InputDialogController::InputDialogController(const std::string& text, const std::string& title,
                                             int type, QObject* parent, QQmlEngine* engine,
                                             std::function<void(std::string)> onAccepted,
                                             bool showConfirmation)
    : QObject(parent) {
  // The component is local and used at once, so loading is asked to finish here; the window made
  // from it outlives it.
  QQmlComponent component(engine, QUrl(QString::fromLatin1(kDocumentUrl)),
                          QQmlComponent::PreferSynchronous);
  if (component.isError()) {
    QString errors;
    for (const QQmlError& e : component.errors()) {
      errors += e.toString() + "\n";
    }
    WriteToStandardError(errors);
    return;
  }
  // showConfirmation is in place before the window's creation completes; the other values are
  // written once the window exists.
  QObject* window = component.createWithInitialProperties(
      QVariantMap{{"showConfirmation", showConfirmation}}, engine->rootContext());
  if (window == nullptr) {
    QString errors = "Failed to create " + QString::fromLatin1(kDocumentUrl) + "\n";
    for (const QQmlError& e : component.errors()) {
      errors += e.toString() + "\n";
    }
    WriteToStandardError(errors);
    return;
  }
  window_ = window;
  window->setProperty("title", QString::fromStdString(title));
  window->setProperty("text", QString::fromStdString(text));
  window->setProperty("type", TypeName(type));
  QObject::connect(window, SIGNAL(accepted()), this, SLOT(accepted()));
  // Stored before the window is shown, so that no answer can find the callback still empty.
  onAccepted_ = std::move(onAccepted);
  window->setProperty("visible", true);
}

InputDialogController::~InputDialogController() = default;

QObject* InputDialogController::GetWindow() const { return window_.data(); }

void InputDialogController::SetConfirmationPreamble(const QString& preamble) {
  if (!window_.isNull()) {
    window_->setProperty("confirmationPreamble", preamble);
  }
}

// QObject::setProperty adds a dynamic property for a name the window does not declare, so such a
// name is not reported.
void InputDialogController::SetDialogProperty(const QString& name, const QVariant& value) {
  if (!window_.isNull()) {
    window_->setProperty(name.toUtf8().constData(), value);
  }
}

void InputDialogController::accepted() {
  if (window_.isNull()) {
    return;
  }
  const QString value = window_->property("value").toString();
  // Calling an empty std::function would throw std::bad_function_call.
  if (onAccepted_) {
    onAccepted_(value.toStdString());
  }
}

}  // namespace vell::qt
