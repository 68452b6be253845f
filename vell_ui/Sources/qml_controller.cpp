/*
 * Creates, wraps, drives and releases one QML object, reaching it through Qt's meta-object system.
 * The creating constructors and both CreateObject_ overloads meet in Create_, which places the new
 * object under its parent and sets its first values before its bindings run. The by-name helpers
 * look a member up before using it and pass a failure to ReportBindingError_, which keeps the text
 * and returns false. Release goes through DeleteQmlObject, whether asked for directly, by Closing_
 * or by the destructor, and depends on ownsQmlObject_.
 */
#include "qml_controller.h"

#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace vell::qt {

namespace {

// Writes by length in the local 8-bit encoding, then flushes so that the text is out even if the
// program stops soon after.
void WriteToStandardError(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
  std::fflush(stderr);
}

QString ComponentErrors(const QQmlComponent& component) {
  QString text;
  for (const QQmlError& e : component.errors()) {
    text += e.toString() + "\n";
  }
  return text;
}

// SIGNAL() and SLOT() strings carry a one-digit code in front of the signature.
QByteArray SignatureOf(const char* codedSignature) {
  // The empty result matches no signal or method, so ConnectQmlSignal reports it like an unknown
  // name.
  if (codedSignature == nullptr || codedSignature[0] == '\0') {
    return {};
  }
  const char code = codedSignature[0];
  // No C++ name starts with a digit, so a leading one can only be the code. For example "1onMoved(
  // int )" gives "onMoved(int)", the normalized form that the meta-object lookups compare with.
  const char* signature = (code >= '0' && code <= '3') ? codedSignature + 1 : codedSignature;
  return QMetaObject::normalizedSignature(signature);
}

}  // namespace

QmlController::QmlController(QQmlEngine* engine, const QUrl& qmlUrl, QObject* parent,
                             bool ownsObject, const QVariantMap& initialProperties)
    : QObject(nullptr), engine_(engine) {
  CreateObject_(qmlUrl, parent, ownsObject, initialProperties);
}

QmlController::QmlController(QQmlEngine* engine) : QObject(nullptr), engine_(engine) {}

void QmlController::CreateObject_(const QUrl& qmlUrl, QObject* parent, bool ownsObject,
                                  const QVariantMap& initialProperties) {
  // The component lives only for this call; the object created from it stays.
  QQmlComponent component(engine_, qmlUrl, QQmlComponent::PreferSynchronous);
  Create_(component, qmlUrl, parent, ownsObject, initialProperties);
}

QmlController::QmlController(QQmlEngine* engine, QQmlComponent* sharedComponent, QObject* parent,
                             bool ownsObject, const std::function<void(QObject*)>& beforeComplete)
    : QObject(nullptr), engine_(engine) {
  Create_(*sharedComponent, sharedComponent->url(), parent, ownsObject, {}, beforeComplete);
}

void QmlController::CreateObject_(QQmlComponent* sharedComponent, QObject* parent, bool ownsObject,
                                  const std::function<void(QObject*)>& beforeComplete) {
  Create_(*sharedComponent, sharedComponent->url(), parent, ownsObject, {}, beforeComplete);
}

// The engine's own children serve as the cache, keyed by object name, so a component goes away
// with its engine. One that failed to load stays there too, and each creation from it reports its
// errors again.
QQmlComponent* QmlController::SharedComponent(QQmlEngine* engine, const QUrl& qmlUrl) {
  const QString name = QStringLiteral("sharedComponent:") + qmlUrl.toString();
  if (auto* found = engine->findChild<QQmlComponent*>(name, Qt::FindDirectChildrenOnly)) return found;
  auto* component = new QQmlComponent(engine, qmlUrl, QQmlComponent::PreferSynchronous, engine);
  component->setObjectName(name);
  return component;
}

void QmlController::Create_(QQmlComponent& component, const QUrl& qmlUrl, QObject* parent,
                            bool ownsObject, const QVariantMap& initialProperties,
                            const std::function<void(QObject*)>& beforeComplete) {
  ownsQmlObject_ = true;
  if (component.isError()) {
    WriteToStandardError(ComponentErrors(component) + "\n");
    return;
  }

  // beginCreate makes the object but leaves its bindings waiting for completeCreate. The steps in
  // between rely on that, and setInitialProperties may be called only there.
  QObject* object = component.beginCreate(engine_->rootContext());
  if (object == nullptr) {
    WriteToStandardError("Failed to create " + qmlUrl.toString() + "\n" +
                         ComponentErrors(component));
    ownsQmlObject_ = false;
    return;
  }
  qmlObject_ = object;
  if (!initialProperties.isEmpty()) component.setInitialProperties(object, initialProperties);
  ownsQmlObject_ = ownsObject;

  if (parent != nullptr) {
    // Called through a QObject pointer, this sets only the QObject parent. QWindow has its own
    // setParent, which would embed a window in its parent instead of leaving it top-level.
    object->setParent(parent);
    if (!object->isWindowType()) {
      if (auto* item = qobject_cast<QQuickItem*>(object)) {
        item->setParentItem(qobject_cast<QQuickItem*>(parent));
      }
      // On an item the property is only added by name; it has no effect.
      object->setProperty("transientParent", QVariant::fromValue(qobject_cast<QQuickItem*>(parent)));
    } else {
      // A window stays above the window of its parent (the parent itself, or the window
      // that shows the parent item).
      QWindow* transientFor = qobject_cast<QWindow*>(parent);
      if (transientFor == nullptr) {
        if (auto* parentItem = qobject_cast<QQuickItem*>(parent)) {
          transientFor = parentItem->window();
        }
      }
      object->setProperty("transientParent", QVariant::fromValue(transientFor));
    }
  }

  // Runs after the parent and the initial properties are set, so it can read the first and
  // override the second.
  if (beforeComplete) beforeComplete(object);
  component.completeCreate();
}

QmlController::QmlController(QObject* existingObject, QQmlEngine* engine)
    : QObject(nullptr), engine_(engine), qmlObject_(existingObject), ownsQmlObject_(false) {}

QmlController::~QmlController() { DeleteQmlObject(); }

QObject* QmlController::GetQmlObject() const { return qmlObject_.data(); }

void QmlController::SetVisible(bool visible) {
  if (qmlObject_.isNull()) {
    throw std::runtime_error("Cannot Set QML Object visible. Qml Object is null.");
  }
  qmlObject_->setProperty("visible", visible);
}

// An item's geometry is read from the item itself rather than looked up by
// name (a zoom step reads every label's); both convert as QVariant does.
int QmlController::GetX() const {
  if (auto* item = qobject_cast<QQuickItem*>(qmlObject_.data())) return QVariant(item->x()).toInt();
  return qmlObject_.isNull() ? 0 : qmlObject_->property("x").toInt();
}

// Each value is rounded to an int before the sum, not after. An x of 10.4 and a width of 20.4 give
// 10 + 20 = 30, although 30.8 would round to 31.
int QmlController::GetRightEdge() const {
  if (auto* item = qobject_cast<QQuickItem*>(qmlObject_.data()))
    return QVariant(item->x()).toInt() + QVariant(item->width()).toInt();
  if (qmlObject_.isNull()) {
    return 0;
  }
  return qmlObject_->property("x").toInt() + qmlObject_->property("width").toInt();
}

void QmlController::SetZ(int z) {
  if (auto* item = qobject_cast<QQuickItem*>(qmlObject_.data())) {
    item->setZ(static_cast<qreal>(z));
  }
}

// Only a missing object gives -1. An object without the property yields an invalid QVariant, which
// converts to 0.
int QmlController::CurrentIndex() const {
  if (qmlObject_.isNull()) {
    return -1;
  }
  return QQmlProperty::read(qmlObject_.data(), "currentIndex").toInt();
}

// May be called repeatedly: the first call clears the pointer, so a later one, such as the
// destructor's after Closing_, finds nothing to do.
void QmlController::DeleteQmlObject() {
  if (!qmlObject_.isNull() && ownsQmlObject_) {
    // A window leaves the screen and gives up its native window while it is still
    // whole. Deleted while shown and holding the focus with another modal window
    // open, it made Qt's X11 platform hand the focus on through the dying window,
    // which got a new native window that outlived it; the window manager's next
    // event for that native window crashed the program.
    if (auto* window = qobject_cast<QWindow*>(qmlObject_.data())) {
      window->hide();
      window->destroy();
    }
    // Deferred because the call may come from one of the object's own signals, as when a window is
    // closing. The pointer is cleared at once, so the helpers stop using the object before it is
    // really gone.
    qmlObject_->deleteLater();
    qmlObject_ = nullptr;
  }
}

void QmlController::Closing_(QQuickCloseEvent*) { DeleteQmlObject(); }

QVariant QmlController::GetQmlProperty(const char* name) {
  // The lookup covers declared properties only; a dynamic property added by name counts as
  // missing.
  if (qmlObject_.isNull() || qmlObject_->metaObject()->indexOfProperty(name) < 0) {
    ReportBindingError_("property", QString::fromUtf8(name));
    return {};
  }
  return qmlObject_->property(name);
}

bool QmlController::SetQmlProperty(const char* name, const QVariant& value) {
  // Checked first because setProperty would quietly add a dynamic property for an unknown name.
  if (qmlObject_.isNull() || qmlObject_->metaObject()->indexOfProperty(name) < 0) {
    return ReportBindingError_("property", QString::fromUtf8(name));
  }
  // The name is known to exist here, so false means that the property is read-only or the value
  // does not convert to its type.
  if (!qmlObject_->setProperty(name, value)) {
    return ReportBindingError_("writable property of this type", QString::fromUtf8(name));
  }
  return true;
}

bool QmlController::InvokeQmlFunction(const char* name, const QVariantList& arguments,
                                      QVariant* result) {
  // QMetaMethod::invoke takes at most ten arguments in the form used below.
  constexpr int kMaxArguments = 10;
  if (qmlObject_.isNull() || arguments.size() > kMaxArguments) {
    return ReportBindingError_("function", QString::fromUtf8(name));
  }
  const QMetaObject* meta = qmlObject_->metaObject();
  QMetaMethod method;
  // Methods of the most derived type have the highest indexes, so searching backwards finds an
  // override before the method it hides.
  for (int i = meta->methodCount() - 1; i >= 0; --i) {
    const QMetaMethod candidate = meta->method(i);
    // Overloads are told apart by argument count alone, not by type. Signals are skipped so that a
    // call cannot emit one by accident.
    if (candidate.name() == name && candidate.parameterCount() == arguments.size() &&
        candidate.methodType() != QMetaMethod::Signal) {
      method = candidate;
      break;
    }
  }
  if (!method.isValid()) {
    return ReportBindingError_(
        QString("function taking %1 argument(s)").arg(arguments.size()), QString::fromUtf8(name));
  }

  // Each argument goes in as the parameter's own type (QVariant for untyped QML parameters).
  std::array<QVariant, kMaxArguments> converted;
  // These entries hold only pointers, into converted and arguments, so both must live until the
  // invoke below. Unused entries stay empty, which marks the end of the arguments.
  std::array<QGenericArgument, kMaxArguments> generic;
  for (int i = 0; i < arguments.size(); ++i) {
    const QMetaType type = method.parameterMetaType(i);
    if (type == QMetaType::fromType<QVariant>()) {
      converted[i] = QVariant::fromValue(arguments[i]);
      generic[i] = QGenericArgument("QVariant", &arguments[i]);
      continue;
    }
    converted[i] = arguments[i];
    // The conversion happens in place: for an int parameter the string "12" becomes 12, while
    // "abc" fails and the function is not called.
    if (!converted[i].convert(type)) {
      return ReportBindingError_(QString("function accepting argument %1 as").arg(i + 1),
                                 QString::fromUtf8(name));
    }
    generic[i] = QGenericArgument(type.name(), converted[i].constData());
  }

  QVariant returned;
  QGenericReturnArgument returnArgument;
  const QMetaType returnType = method.returnMetaType();
  // A function without a return value leaves returnArgument empty, and the caller's result then
  // becomes an invalid QVariant.
  if (returnType.isValid() && returnType.id() != QMetaType::Void) {
    if (returnType == QMetaType::fromType<QVariant>()) {
      returnArgument = QGenericReturnArgument("QVariant", &returned);
    } else {
      // Makes a default value of the return type, giving the call storage of the right size and
      // type to write into.
      returned = QVariant(returnType);
      returnArgument = QGenericReturnArgument(returnType.name(), returned.data());
    }
  }

  // A direct call finishes before invoke returns. A queued one could not deliver a return value.
  const bool invoked =
      method.invoke(qmlObject_.data(), Qt::DirectConnection, returnArgument, generic[0],
                    generic[1], generic[2], generic[3], generic[4], generic[5], generic[6],
                    generic[7], generic[8], generic[9]);
  if (!invoked) {
    return ReportBindingError_("invocable function", QString::fromUtf8(name));
  }
  // Reached only after a successful call, so a failure leaves the caller's variable unchanged.
  if (result != nullptr) {
    *result = returned;
  }
  return true;
}

bool QmlController::ConnectQmlSignal(const char* signal, const QObject* receiver,
                                     const char* method, Qt::ConnectionType type) {
  const QByteArray signalSignature = SignatureOf(signal);
  // Both ends are looked up before connecting so that the report can say which one is missing.
  if (qmlObject_.isNull() || qmlObject_->metaObject()->indexOfSignal(signalSignature) < 0) {
    return ReportBindingError_("signal", QString::fromUtf8(signalSignature));
  }
  const QByteArray methodSignature = SignatureOf(method);
  if (receiver == nullptr || receiver->metaObject()->indexOfMethod(methodSignature) < 0) {
    return ReportBindingError_("receiver method", QString::fromUtf8(methodSignature));
  }
  // With the unique flag, connect also fails when the same connection already exists, so a failure
  // below has two possible causes.
  const auto connectionType = static_cast<Qt::ConnectionType>(type | Qt::UniqueConnection);
  if (QObject::connect(qmlObject_.data(), signal, receiver, method, connectionType)) {
    return true;
  }
  // A unique connection that already exists is not an error: the wiring is in place.
  if (QObject::disconnect(qmlObject_.data(), signal, receiver, method)) {
    // The disconnect succeeded, so the pair was already connected. Connecting again keeps one
    // connection and applies the type asked for this time.
    return QObject::connect(qmlObject_.data(), signal, receiver, method, connectionType);
  }
  // Both names exist and no earlier connection was found, which leaves arguments that do not
  // match.
  return ReportBindingError_("signal whose arguments fit",
                             QString::fromUtf8(signalSignature + " -> " + methodSignature));
}

QObject* QmlController::FindQmlChild(const QString& objectName) {
  QObject* child = qmlObject_.isNull() ? nullptr : qmlObject_->findChild<QObject*>(objectName);
  if (child == nullptr) {
    ReportBindingError_("child object", objectName);
  }
  return child;
}

QString QmlController::DescribeObject_() const {
  if (qmlObject_.isNull()) {
    return "no QML object";
  }
  QString type = QString::fromUtf8(qmlObject_->metaObject()->className());
  // QML gives its types generated class names: "Button_QMLTYPE_12" is cut to "Button", and with
  // the object name "ok" the result is Button "ok". A plain C++ class name has no such suffix and
  // stays whole.
  const int qmlSuffix = type.indexOf("_QMLTYPE_");
  if (qmlSuffix >= 0) {
    type.truncate(qmlSuffix);
  }
  const QString name = qmlObject_->objectName();
  return name.isEmpty() ? type : type + " \"" + name + "\"";
}

// metaObject() is virtual, so a call made after construction names the derived controller. The
// result is false every time, which lets callers report and fail in one statement. Only the latest
// text is kept, and a later success does not clear it.
bool QmlController::ReportBindingError_(const QString& what, const QString& member) {
  const QString text = QString::fromUtf8(metaObject()->className()) + ": " + DescribeObject_() +
                       " has no " + what + " \"" + member + "\"";
  lastBindingError_ = text.toStdString();
  WriteToStandardError(text + "\n");
  return false;
}

}  // namespace vell::qt
