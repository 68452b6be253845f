import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The styled menu of the application menu and the text fields. Each row shows
// its action's shortcut in the platform's usual notation.
Menu {
    // Not "menu": inside a row that name is the row's own menu property, which
    // is still null while a row is made for a menu that already exists.
    id: styledMenu

    property VellTheme theme: VellTheme {}
    property string backgroundColor: theme.lighter_bg_color_popup

    // The shortcut text a row shows. Linux uses the same notation as Windows.
    function formatShortCutAsNativeString(shortcut) {
        return formatShortCutForPlatform(shortcut, Qt.platform.os)
    }

    function formatShortCutForPlatform(shortcut, platformName) {
        if (shortcut === undefined || shortcut === null)
            return ""
        var text = String(shortcut)
        if (text === "")
            return ""
        var replaceAll = function (source, what, by) { return source.split(what).join(by) }
        var platform = String(platformName).toLowerCase()
        if (platform === "osx") {
            text = text.toUpperCase()
            text = replaceAll(text, "CMD", "\u2318")
            text = replaceAll(text, "CTRL", "^")
            text = replaceAll(text, "SHIFT", "\u21E7")
            text = replaceAll(text, "BACKSPACE", "\u232B")
            text = replaceAll(text, "ALT", "\u2325")
            text = replaceAll(text, "+", "")
            text = replaceAll(text, " ", "Space")
            text = replaceAll(text, "RIGHT", "\u25B6")
            return text
        }
        if (platform === "windows" || platform === "linux") {
            text = text.toUpperCase()
            text = replaceAll(text, "CMD", "INVALID")
            text = replaceAll(text, "CTRL", "Ctrl")
            text = replaceAll(text, "SHIFT", "Shift")
            text = replaceAll(text, "ALT", "Alt")
            text = replaceAll(text, "BACKSPACE", "Backspace")
            text = replaceAll(text, " ", "Space")
            text = replaceAll(text, "RIGHT", "Right Arrow")
            return text
        }
        console.log("Unknown Platform for Shortcut Translation " + text)
        return text
    }

    delegate: MenuItem {
        id: menuItem

        implicitHeight: 40

        contentItem: RowLayout {
            Text {
                objectName: "menuItemText"
                Layout.fillWidth: true
                text: menuItem.text
                font.pixelSize: styledMenu.theme.default_font.pixelSize
                color: menuItem.enabled ? styledMenu.theme.light_text_color
                                        : Qt.darker(styledMenu.theme.light_text_color, 2.5)
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            Text {
                objectName: "menuItemShortcut"
                visible: !menuItem.subMenu
                text: (menuItem.subMenu || !menuItem.action)
                      ? "" : styledMenu.formatShortCutAsNativeString(menuItem.action.shortcut)
                font.pixelSize: styledMenu.theme.default_font.pixelSize
                color: Qt.darker(styledMenu.theme.light_text_color, 2.5)
                verticalAlignment: Text.AlignVCenter
            }
            Item {}
        }

        background: Rectangle {
            objectName: "menuItemBackground"
            implicitHeight: 40
            color: menuItem.highlighted ? styledMenu.theme.default_selected_color : styledMenu.backgroundColor
        }

        arrow: Canvas {
            objectName: "menuItemArrow"
            x: menuItem.width - width
            implicitWidth: 40
            implicitHeight: 40
            visible: menuItem.subMenu
            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = menuItem.highlighted ? "#ffffff" : "#AAAAAA"
                ctx.moveTo(15, 15)
                ctx.lineTo(width - 15, height / 2)
                ctx.lineTo(15, height - 15)
                ctx.closePath()
                ctx.fill()
            }
            Connections {
                target: menuItem
                function onHighlightedChanged() { menuItem.arrow.requestPaint() }
            }
        }
    }
}
