/*
 * Turns one message into property writes on a QML window created by the base class. The public
 * constructors and Notice all end in the private constructor that takes a property map: the base
 * creates the window, the settings say whether this dialog name may still appear, and only then
 * are the options written, the checkbox signal connected and the window shown. That signal comes
 * back through onCheckboxConfirmed, which records the choice under the same name.
 */
#include "dialog_controller.h"

#include "app_settings.h"

#include <QVariantMap>
#include <QWindow>

namespace vell::qt {

const char* const DialogController::kDocumentUrl =
    "qrc:/qt/qml/com/brindlewick/vell_ui/qml/FlatDialogWindow.qml";

namespace {

// For example 1 gives "warning", while 2 or -1 falls through to "info".
QString TypeName(int type) {
  switch (type) {
    case 0:
      return QStringLiteral("error");
    case 1:
      return QStringLiteral("warning");
    default:
      return QStringLiteral("info");
  }
}

}  // namespace

DialogController::DialogController(const std::string& text, const std::string& title, int type,
                                   QObject* parent, QQmlEngine* engine,
                                   std::shared_ptr<vell::AppSettings> settings, bool showCheckbox,
                                   const std::string& dialogName, bool makeNeverShowSecret,
                                   bool largerWindow, bool acknowledgeCheckbox,
                                   const std::string& okCheckboxString)
    : DialogController(QVariantMap{{"title", QString::fromStdString(title)}, {"text", QString::fromStdString(text)}},
                       type, parent, engine, std::move(settings), showCheckbox, dialogName,
                       makeNeverShowSecret, largerWindow, acknowledgeCheckbox, okCheckboxString) {}

// The base creates the window before settings_ and dialogName_ are initialised, so the decision to
// show it is made in the body. Until then it has just the map's properties.
DialogController::DialogController(const QVariantMap& windowProperties, int type, QObject* parent,
                                   QQmlEngine* engine, std::shared_ptr<vell::AppSettings> settings,
                                   bool showCheckbox, const std::string& dialogName,
                                   bool makeNeverShowSecret, bool largerWindow,
                                   bool acknowledgeCheckbox, const std::string& okCheckboxString)
    : QmlController(engine, QUrl(QString::fromLatin1(kDocumentUrl)), parent, true, windowProperties),
      settings_(std::move(settings)),
      dialogName_(QString::fromStdString(dialogName)) {
  // Creation failed and the base has reported it; going on would make SetVisible throw.
  if (qmlObject_.isNull()) {
    return;
  }
  // Null settings or an empty name means show. The order matters: the settings are asked only when
  // there is both an object to call and a name to look up.
  const bool show = !settings_ || dialogName_.isEmpty() || settings_->ShouldShowDialog(dialogName_);
  if (!show) {
    return;
  }
  SetQmlProperty("type", TypeName(type));
  if (showCheckbox) {
    SetQmlProperty("showCheckbox", true);
  }
  ConnectQmlSignal(SIGNAL(checkboxConfirmed()), this, SLOT(onCheckboxConfirmed()));
  if (acknowledgeCheckbox) {
    SetQmlProperty("acknowledgeCheckbox", true);
  }
  SetQmlProperty("okCheckboxString", QString::fromStdString(okCheckboxString));
  if (largerWindow) {
    SetQmlProperty("largerWindow", true);
  }
  if (makeNeverShowSecret) {
    SetQmlProperty("makeNeverShowSecret", true);
  }
  // Comes last so that the window first appears with its options set.
  SetVisible(true);
}

DialogController::DialogController(const std::string& text, const std::string& title, int type,
                                   QObject* parent, QQmlEngine* engine)
    : DialogController(text, title, type, parent, engine, nullptr, false, std::string(), false,
                       false, false, "Acknowledge") {}

std::unique_ptr<DialogController> DialogController::Notice(const std::string& text, const std::string& title,
                                                           int type, QObject* parent, QQmlEngine* engine) {
  const QString heading = QString::fromStdString(title);
  // The constructor is private, so std::make_unique could not reach it. Null settings and an empty
  // name mean a notice is shown whatever was remembered; the single true after the map is
  // largerWindow.
  std::unique_ptr<DialogController> notice(new DialogController(
      QVariantMap{{"title", heading},
                  {"text", QString::fromStdString(text)},
                  {"plainText", true},
                  {"modality", QVariant::fromValue(Qt::NonModal)}},
      type, parent, engine, nullptr, false, std::string(), false, true, false, "Acknowledge"));
  // The document's "title" is its heading; the window manager shows the window's own.
  if (auto* window = qobject_cast<QWindow*>(notice->GetQmlObject())) window->setTitle(heading);
  return notice;
}

void DialogController::onCheckboxConfirmed() {
  // A dialog opened without settings or a name has nowhere to record the choice, so the signal
  // changes nothing.
  if (settings_ && !dialogName_.isEmpty()) {
    settings_->SetShowDialog(dialogName_, false);
  }
}

}  // namespace vell::qt
