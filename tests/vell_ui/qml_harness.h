// A QML engine set up as the program sets it up (the module linked in, the
// import path "qrc:/qt/qml"), with helpers to create documents and windows and
// to collect every warning the engine reports.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

namespace vell_ui_test {

// Resource URL of a module document, e.g. documentUrl("FlatButton") or
// documentUrl("molecules/FileDisplay").
QUrl documentUrl(const QString& relativePath);

class QmlHarness {
public:
    QmlHarness();
    ~QmlHarness();

    QQmlEngine& engine() { return *engine_; }

    // Creates the document at url; null (and a test failure) on errors.
    QObject* createFromUrl(const QUrl& url, const QVariantMap& initialProperties = {});
    // Creates an inline document that imports the module.
    QObject* createFromData(const QByteArray& qml);

    // Shows a window, waits until it is exposed and active.
    bool showAndActivate(QQuickWindow* window);
    // The window of a created item, or the object itself when it is one.
    static QQuickWindow* windowOf(QObject* object);

    QObject* child(QObject* root, const char* objectName) const;

    const QStringList& warnings() const { return warnings_; }
    void clearWarnings() { warnings_.clear(); }

private:
    std::unique_ptr<QQmlEngine> engine_;
    QList<QPointer<QObject>> created_;
    QStringList warnings_;
};

inline QString hex(const QVariant& colour) { return colour.value<QColor>().name(QColor::HexArgb); }
inline QString rgb(const QVariant& colour) { return colour.value<QColor>().name(QColor::HexRgb); }

}  // namespace vell_ui_test

namespace vell_ui_test {

// Clicks the centre of an item in its window with the left button.
void clickItem(QQuickItem* item, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Reads a property of a named child.
QVariant childProperty(QObject* root, const char* objectName, const char* property);

}  // namespace vell_ui_test

namespace vell_ui_test {

// Wraps QML items in a shown, active window that declares a theme, the way
// every window of the program hosts the module's controls.
QByteArray hostedInWindow(const QByteArray& items, int width = 600, int height = 400);

// Invokes a QML function with QVariant arguments and returns its result.
QVariant callQml(QObject* object, const char* function, const QVariantList& arguments = {});

}  // namespace vell_ui_test

namespace vell_ui_test {

// Finds an item by object name through the visual tree (items made by a
// Repeater are not QObject children of the item that shows them).
QQuickItem* findItem(QQuickItem* root, const QString& objectName);

}  // namespace vell_ui_test

namespace vell_ui_test {

// Every item with the object name below root in the visual tree.
QList<QQuickItem*> findItems(QQuickItem* root, const QString& objectName);

}  // namespace vell_ui_test
