// A test fixture that hosts the module's items in a shown, active window the
// way the program's windows host them, and finds them by object name.
#pragma once

#include "qml_harness.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QQuickItem>
#include <QQuickWindow>

namespace vell_ui_test {

class HostedItemsTest : public ::testing::Test {
protected:
    // Creates the items inside a themed window and shows it; null (and a failure) on errors.
    QObject* host(const QByteArray& items, int width = 600, int height = 400)
    {
        root = harness.createFromData(hostedInWindow(items, width, height));
        if (!root)
            return nullptr;
        window = QmlHarness::windowOf(root);
        EXPECT_TRUE(harness.showAndActivate(window));
        return root;
    }
    QQuickItem* item(const char* name) { return qobject_cast<QQuickItem*>(harness.child(root, name)); }

    QmlHarness harness;
    QObject* root = nullptr;
    QQuickWindow* window = nullptr;
};

}  // namespace vell_ui_test
