#pragma once

// vell::qt::QmlController binds one controller object to exactly one QML object (a window or
// an item). It either creates the object from a document URL or wraps one that already exists,
// and talks to it only by names: properties, functions, signals and child object names.
//
// Ownership: the controller has no QObject parent; whoever makes it deletes it. A created
// object is owned when the creator asks for it and is then deleted (always deferred, through
// deleteLater) when the controller releases it or is destroyed. A wrapped object is never
// owned. The pointer to the object is guarded: if a QObject parent deletes the object first,
// the controller sees null.
//
// Threads: GUI thread only; deferred deletion needs the GUI thread's event loop.
//
// Failures: a missing or broken document is reported on standard error and leaves the
// controller without an object; nothing throws but SetVisible without an object. The by-name
// helpers return false (or an invalid value) for a name the object does not have and write one
// line naming the controller, the object and the member to standard error; the same text is
// kept in LastBindingError() so that a slot can hand it on through error(message, title).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <string>

class QQmlComponent;
class QQmlEngine;
class QQuickCloseEvent;

namespace vell::qt {

class QmlController : public QObject {
  Q_OBJECT

 public:
  // Creates the object from the document at qmlUrl. With a parent the object becomes its
  // QObject child, an item also its child item, and "transientParent" is set on it; all of
  // that and the initial properties are in place before creation completes.
  QmlController(QQmlEngine* engine, const QUrl& qmlUrl, QObject* parent, bool ownsObject,
                const QVariantMap& initialProperties = {});
  // The same from a component shared by many objects of one document (SharedComponent);
  // beforeComplete may write the new object's properties before its bindings are first
  // evaluated, so that they are evaluated once with those values.
  QmlController(QQmlEngine* engine, QQmlComponent* sharedComponent, QObject* parent,
                bool ownsObject, const std::function<void(QObject*)>& beforeComplete = {});
  // Wraps an existing object; it is never owned.
  QmlController(QObject* existingObject, QQmlEngine* engine);

  // One component per engine and document, loaded on first use and kept by the engine, for
  // controllers that make many objects of one document (the timeline's items): each object
  // then skips the document's lookup and loading.
  static QQmlComponent* SharedComponent(QQmlEngine* engine, const QUrl& qmlUrl);
  ~QmlController() override;

  QmlController(const QmlController&) = delete;
  QmlController& operator=(const QmlController&) = delete;

  QObject* GetQmlObject() const;

  // Writes "visible"; throws std::runtime_error without an object.
  void SetVisible(bool visible);
  // "x" as int; 0 without an object.
  int GetX() const;
  // int("x") + int("width"); 0 without an object.
  int GetRightEdge() const;
  // Stacking order of the item; does nothing unless the object is an item.
  void SetZ(int z);
  // "currentIndex" as int; -1 without an object.
  int CurrentIndex() const;
  // Schedules deletion of an owned object and forgets it; leaves a wrapped object alone.
  void DeleteQmlObject();

  // By-name helpers over the object (see the contract above).
  QVariant GetQmlProperty(const char* name);
  bool SetQmlProperty(const char* name, const QVariant& value);
  bool InvokeQmlFunction(const char* name, const QVariantList& arguments = {},
                         QVariant* result = nullptr);
  // signal and method are SIGNAL()/SLOT() strings; the connection is unique.
  bool ConnectQmlSignal(const char* signal, const QObject* receiver, const char* method,
                        Qt::ConnectionType type = Qt::AutoConnection);
  // The object's descendant with this object name, or null (with a line on standard error).
  QObject* FindQmlChild(const QString& objectName);

  const std::string& LastBindingError() const { return lastBindingError_; }

 signals:
  void information(std::string message, std::string title);
  void error(std::string message, std::string title);

 public slots:
  void Closing_(QQuickCloseEvent* closeEvent);

 protected:
  // For a controller that sets up what its document needs before the document is made:
  // no object until it calls CreateObject_.
  explicit QmlController(QQmlEngine* engine);
  // Creates the object from the document at qmlUrl, as the first constructor does.
  void CreateObject_(const QUrl& qmlUrl, QObject* parent, bool ownsObject,
                     const QVariantMap& initialProperties = {});
  // The same from a shared component, as the shared component's constructor does.
  void CreateObject_(QQmlComponent* sharedComponent, QObject* parent, bool ownsObject,
                     const std::function<void(QObject*)>& beforeComplete = {});

  QQmlEngine* engine_ = nullptr;
  QPointer<QObject> qmlObject_;
  bool ownsQmlObject_ = true;

 private:
  void Create_(QQmlComponent& component, const QUrl& qmlUrl, QObject* parent, bool ownsObject,
               const QVariantMap& initialProperties,
               const std::function<void(QObject*)>& beforeComplete = {});
  bool ReportBindingError_(const QString& what, const QString& member);
  QString DescribeObject_() const;

  std::string lastBindingError_;
};

}  // namespace vell::qt
