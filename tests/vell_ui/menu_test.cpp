// Menus: the shortcut text of a row in each platform's notation, the rows'
// shortcut and arrow, and the context menu's width.
#include "qml_harness.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

using namespace vell_ui_test;

namespace {

// These tests check how menu rows write their shortcuts, when they show a shortcut or a submenu
// arrow, and how wide a context menu becomes. The text tests load VellCustomMenu alone and call
// its formatting functions by name, fed by table rows of platform, stored shortcut and expected
// text. The row tests build one window holding both kinds of menu, open a menu, wait until it
// reports being opened, and then fetch its rows by index.
struct ShortcutCase {
    const char* platform;
    const char* shortcut;
    const char* shown;
};

// The quotes make an empty shortcut or a trailing space visible in a failure message, as in
// windows 'Shift+ '.
std::ostream& operator<<(std::ostream& out, const ShortcutCase& c)
{
    return out << c.platform << " '" << c.shortcut << "'";
}

class ShortcutText : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(ShortcutText, isWrittenInThePlatformsNotation)
{
    QmlHarness harness;
    QObject* menu = harness.createFromUrl(documentUrl("VellCustomMenu"));
    ASSERT_NE(menu, nullptr);
    QVariant shown;
    ASSERT_TRUE(QMetaObject::invokeMethod(menu, "formatShortCutForPlatform", Q_RETURN_ARG(QVariant, shown),
                                          Q_ARG(QVariant, QString::fromUtf8(GetParam().shortcut)),
                                          Q_ARG(QVariant, QString::fromLatin1(GetParam().platform))));
    EXPECT_EQ(shown.toString(), QString::fromUtf8(GetParam().shown));
}

// On windows and linux the parts keep their order and their plus signs, with names capitalised, so
// "Shift+Ctrl+G" is not rearranged. On osx the signs are joined without a plus: "Cmd+backspace"
// becomes two characters. Cmd has no meaning on windows and shows as INVALID, and an unknown
// platform such as haiku gets the windows form.
INSTANTIATE_TEST_SUITE_P(
    WindowsLinuxAndMac, ShortcutText,
    ::testing::Values(ShortcutCase{"windows", "Ctrl+S", "Ctrl+S"},
                      ShortcutCase{"windows", "Ctrl+shift+z", "Ctrl+Shift+Z"},
                      ShortcutCase{"windows", "Shift+ ", "Shift+Space"},
                      ShortcutCase{"windows", "Right", "Right Arrow"},
                      ShortcutCase{"windows", "backspace", "Backspace"},
                      ShortcutCase{"windows", ",", ","},
                      ShortcutCase{"windows", "Shift+Ctrl+G", "Shift+Ctrl+G"},
                      ShortcutCase{"windows", "Alt+x", "Alt+X"},
                      ShortcutCase{"windows", "Cmd+S", "INVALID+S"},
                      ShortcutCase{"windows", "", ""},
                      ShortcutCase{"linux", "Ctrl+shift+z", "Ctrl+Shift+Z"},
                      ShortcutCase{"osx", "Ctrl+Shift+Z", "^\u21e7Z"},
                      ShortcutCase{"osx", "Cmd+backspace", "\u2318\u232b"},
                      ShortcutCase{"osx", "Alt+Right", "\u2325\u25b6"},
                      ShortcutCase{"osx", "Shift+ ", "\u21e7Space"},
                      ShortcutCase{"haiku", "Ctrl+S", "Ctrl+S"}));

TEST(ShortcutTextOnThisMachine, linuxRowsShowCtrlAsOnWindows)
{
    QmlHarness harness;
    QObject* menu = harness.createFromUrl(documentUrl("VellCustomMenu"));
    ASSERT_NE(menu, nullptr);
    QVariant shown;
    // No platform is passed, so the result depends on the machine; the expected text is the linux
    // form from the table above, not the osx one.
    ASSERT_TRUE(QMetaObject::invokeMethod(menu, "formatShortCutAsNativeString", Q_RETURN_ARG(QVariant, shown),
                                          Q_ARG(QVariant, QStringLiteral("Ctrl+shift+z"))));
    EXPECT_EQ(shown.toString(), "Ctrl+Shift+Z");
}

class MenuRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QML ids cannot be reached from C++, so the aliases publish both menus as properties of
        // the root window.
        root = harness.createFromData(R"(
import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic
import com.brindlewick.vell_ui
Window {
  width: 600; height: 500
  VellTheme { id: theme }
  property alias vellMenu: vellMenu
  property alias contextMenu: contextMenu
  VellCustomMenu {
    id: vellMenu
    Action { text: "Save"; shortcut: "Ctrl+S" }
    Action { text: "Plain" }
    Action { text: "Disabled"; enabled: false }
    VellCustomMenu { title: "More"; Action { text: "Inner" } }
  }
  CustomContextMenu {
    id: contextMenu
    Action { text: "1 s" }
    Action { text: "A much longer fade entry" }
    Action { text: "5 s" }
  }
}
)");
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so tests may use root
        // unchecked.
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(harness.showAndActivate(QmlHarness::windowOf(root)));
    }
    // Rows count from 0 in the order they are declared. The result is null when the menu has no
    // such row, so callers check it before use.
    QObject* row(QObject* menu, int index)
    {
        QQuickItem* item = nullptr;
        EXPECT_TRUE(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index)));
        return item;
    }
    QmlHarness harness;
    QObject* root = nullptr;
};

TEST_F(MenuRows, showShortcutsOnlyForActionsThatHaveThemAndArrowsOnlyForSubmenus)
{
    QObject* menu = root->property("vellMenu").value<QObject*>();
    ASSERT_TRUE(QMetaObject::invokeMethod(menu, "open"));
    QTRY_VERIFY(menu->property("opened").toBool());

    QObject* save = row(menu, 0);
    QObject* plain = row(menu, 1);
    QObject* disabled = row(menu, 2);
    // The nested menu takes a row of its own in its parent, after the three actions.
    QObject* more = row(menu, 3);
    ASSERT_TRUE(save && plain && disabled && more);
    EXPECT_EQ(childProperty(save, "menuItemShortcut", "text").toString(), "Ctrl+S");
    EXPECT_EQ(childProperty(plain, "menuItemShortcut", "text").toString(), "");
    EXPECT_EQ(childProperty(more, "menuItemShortcut", "text").toString(), "");
    EXPECT_FALSE(childProperty(more, "menuItemShortcut", "visible").toBool());
    EXPECT_TRUE(childProperty(more, "menuItemArrow", "visible").toBool());
    EXPECT_FALSE(childProperty(save, "menuItemArrow", "visible").toBool());

    const QColor light(0xe8, 0xe8, 0xe8);
    EXPECT_EQ(rgb(childProperty(save, "menuItemText", "color")), light.name());
    // darker(250) divides the brightness by 2.5, so 0xe8, which is 232, becomes about 93.
    EXPECT_EQ(rgb(childProperty(disabled, "menuItemText", "color")), light.darker(250).name());
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST_F(MenuRows, contextMenuIsAsWideAsItsWidestRowPlusPaddingAndTwenty)
{
    QObject* menu = root->property("contextMenu").value<QObject*>();
    ASSERT_TRUE(QMetaObject::invokeMethod(menu, "open"));
    QTRY_VERIFY(menu->property("opened").toBool());
    // Repeats the menu's width rule from the rows themselves: the widest content, the largest
    // padding on both sides, and 20 more. Content of 150 with a padding of 6 would give 150 + 12 +
    // 20 = 182.
    qreal widest = 0;
    qreal padding = 0;
    for (int i = 0; i < 3; ++i) {
        QObject* item = row(menu, i);
        ASSERT_NE(item, nullptr);
        auto* content = item->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(content, nullptr);
        widest = std::max(widest, content->implicitWidth());
        padding = std::max(padding, item->property("padding").toReal());
    }
    // Without this, rows that had not been measured yet could satisfy the sum below with a width
    // of 0.
    EXPECT_GT(widest, 100);
    EXPECT_DOUBLE_EQ(menu->property("width").toReal(), widest + 2 * padding + 20);
}

}  // namespace
