/*
 * Gives the QML tests a real engine, creates documents in it, shows them in windows, and finds,
 * clicks and calls what is inside. A harness gathers the engine's warnings from its construction
 * on and keeps the objects it creates until its destructor deletes them. The free functions need
 * no harness and work on any object or item handed to them. Several helpers report a problem as a
 * non-fatal test failure and return null or an invalid value, so callers check the result before
 * using it.
 */
#include "qml_harness.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QTest>

namespace vell_ui_test {

// Takes a path below qml/ without its ending: "atoms/ActiveAudioDelegate" becomes
// "qrc:/qt/qml/com/brindlewick/vell_ui/qml/atoms/ActiveAudioDelegate.qml".
QUrl documentUrl(const QString& relativePath)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/com/brindlewick/vell_ui/qml/") + relativePath +
                QStringLiteral(".qml"));
}

QmlHarness::QmlHarness() : engine_(std::make_unique<QQmlEngine>())
{
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The lambda holds this without a context object, so the connection lasts as long as the
    // engine. The destructor ends the engine in its body, while warnings_ still exists.
    QObject::connect(engine_.get(), &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
        for (const auto& warning : list)
            warnings_ << warning.toString();
    });
}

QmlHarness::~QmlHarness()
{
    // Objects go before the engine, because QML objects need their engine for as long as they
    // live.
    for (auto& object : created_)
        delete object.data();
    engine_.reset();
}

static QObject* createWith(QQmlComponent& component, const QVariantMap& initialProperties)
{
    // A document that failed to compile is reported with its own errors here, apart from one that
    // compiles but cannot be created.
    if (component.isError()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    // Initial properties are set before the bindings and completion handlers run, which also
    // satisfies required properties.
    QObject* object = component.createWithInitialProperties(initialProperties);
    if (!object)
        ADD_FAILURE() << "creation failed: " << component.errorString().toStdString();
    return object;
}

QObject* QmlHarness::createFromUrl(const QUrl& url, const QVariantMap& initialProperties)
{
    QQmlComponent component(engine_.get(), url, QQmlComponent::PreferSynchronous);
    QObject* object = createWith(component, initialProperties);
    // The harness keeps ownership, and the caller only borrows the returned pointer.
    if (object)
        created_ << object;
    return object;
}

QObject* QmlHarness::createFromData(const QByteArray& qml)
{
    QQmlComponent component(engine_.get());
    // No file is read from this address. It gives the text a base for relative names and a name in
    // error messages.
    component.setData(qml, QUrl(QStringLiteral("file:///vell_ui_tests/Host.qml")));
    QObject* object = createWith(component, {});
    if (object)
        created_ << object;
    return object;
}

bool QmlHarness::showAndActivate(QQuickWindow* window)
{
    if (!window)
        return false;
    window->show();
    window->requestActivate();
    // Both show and activation are requests that the platform fulfils later, so each is waited
    // for. If the window is never exposed, the wait for activation is skipped.
    const bool shown = QTest::qWaitForWindowExposed(window) && QTest::qWaitForWindowActive(window);
    // Let deferred work of the focus change (select-all, layouts) run.
    QTest::qWait(10);
    return shown;
}

QQuickWindow* QmlHarness::windowOf(QObject* object)
{
    if (auto* window = qobject_cast<QQuickWindow*>(object))
        return window;
    // An item that is in no scene yields null here too.
    if (auto* item = qobject_cast<QQuickItem*>(object))
        return item->window();
    return nullptr;
}

QObject* QmlHarness::child(QObject* root, const char* objectName) const
{
    if (!root)
        return nullptr;
    // Searches the QObject tree at any depth, but does not consider root itself.
    QObject* found = root->findChild<QObject*>(QString::fromLatin1(objectName));
    if (!found) {
        // Items of a window hang below its content item.
        if (auto* window = qobject_cast<QQuickWindow*>(root))
            found = window->contentItem()->findChild<QObject*>(QString::fromLatin1(objectName));
    }
    return found;
}

}  // namespace vell_ui_test

namespace vell_ui_test {

void clickItem(QQuickItem* item, Qt::KeyboardModifiers modifiers)
{
    // A failed ASSERT leaves only this function, so the caller's test goes on without the click.
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->window(), nullptr);
    // Scene coordinates are the window's coordinates. An unscaled item of 40 by 20 at (100, 50) is
    // clicked at (120, 60).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, modifiers, centre.toPoint());
}

QVariant childProperty(QObject* root, const char* objectName, const char* property)
{
    QObject* found = root ? root->findChild<QObject*>(QString::fromLatin1(objectName)) : nullptr;
    if (!found) {
        if (auto* window = qobject_cast<QQuickWindow*>(root))
            found = window->contentItem()->findChild<QObject*>(QString::fromLatin1(objectName));
    }
    if (!found) {
        ADD_FAILURE() << "no child named " << objectName;
        return {};
    }
    // Only a missing child counts as a failure. An unknown property name quietly gives an invalid
    // QVariant.
    return found->property(property);
}

}  // namespace vell_ui_test

namespace vell_ui_test {

QByteArray hostedInWindow(const QByteArray& items, int width, int height)
{
    // The given items become children of the Rectangle that fills the window, and can use the id
    // theme in their bindings.
    return "import QtQuick\n"
           "import QtQuick.Window\n"
           "import QtQuick.Controls.Basic\n"
           "import com.brindlewick.vell_ui\n"
           "Window {\n"
           "  width: " + QByteArray::number(width) + "; height: " + QByteArray::number(height) + "\n"
           "  VellTheme { id: theme }\n"
           "  Rectangle {\n"
           "    anchors.fill: parent\n"
           "    color: theme.default_bg_color\n" +
           items +
           "\n  }\n"
           "}\n";
}

QVariant callQml(QObject* object, const char* function, const QVariantList& arguments)
{
    QVariant result;
    bool invoked = false;
    // invokeMethod takes its arguments one by one, hence a branch for each count. Untyped QML
    // parameters and results are QVariants to the meta-object. The last branch reads arguments[0]
    // to arguments[2], so callers pass at most three.
    switch (arguments.size()) {
    case 0:
        invoked = QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result));
        break;
    case 1:
        invoked = QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result),
                                            Q_ARG(QVariant, arguments[0]));
        break;
    case 2:
        invoked = QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result),
                                            Q_ARG(QVariant, arguments[0]), Q_ARG(QVariant, arguments[1]));
        break;
    default:
        invoked = QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result),
                                            Q_ARG(QVariant, arguments[0]), Q_ARG(QVariant, arguments[1]),
                                            Q_ARG(QVariant, arguments[2]));
    }
    if (!invoked)
        ADD_FAILURE() << "cannot call " << function;
    return result;
}

}  // namespace vell_ui_test

namespace vell_ui_test {

QQuickItem* findItem(QQuickItem* root, const QString& objectName)
{
    if (!root)
        return nullptr;
    // Walks the visual tree instead of the QObject tree, and so reaches items whose QObject parent
    // lies elsewhere, such as delegates. It goes depth first: everything below one child is
    // searched before its next sibling.
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == objectName)
            return child;
        if (QQuickItem* found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

}  // namespace vell_ui_test

namespace vell_ui_test {

QList<QQuickItem*> findItems(QQuickItem* root, const QString& objectName)
{
    QList<QQuickItem*> found;
    if (!root)
        return found;
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == objectName)
            found << child;
        // The search goes on below a match as well. If A and C are children of root, B is inside
        // A, and all three bear the name, the list is A, B, C.
        found << findItems(child, objectName);
    }
    return found;
}

}  // namespace vell_ui_test
