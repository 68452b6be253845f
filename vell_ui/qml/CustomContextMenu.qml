import QtQuick
import QtQuick.Controls.Basic

// A menu as wide as its widest row. It reads the theme of the document that
// holds it.
Menu {
    id: menu

    width: {
        var widest = 0
        var padding = 0
        for (var i = 0; i < count; ++i) {
            var row = itemAt(i)
            if (!row)
                continue
            if (row.contentItem)
                widest = Math.max(widest, row.contentItem.implicitWidth)
            if (row.padding !== undefined)
                padding = Math.max(padding, row.padding)
        }
        return widest + 2 * padding + 20
    }

    background: Rectangle {
        color: theme.lighter_bg_color_popup
    }

    delegate: MenuItem {
        id: menuItem

        implicitWidth: menu.width
        implicitHeight: 40

        contentItem: Text {
            objectName: "contextMenuItemText"
            leftPadding: menuItem.checkable && menuItem.indicator ? menuItem.indicator.width : 0
            rightPadding: menuItem.subMenu && menuItem.arrow ? menuItem.arrow.width : 0
            text: menuItem.text
            font: menuItem.font
            color: theme.default_text_color
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }

        background: Rectangle {
            objectName: "contextMenuItemBackground"
            color: menuItem.highlighted ? Qt.lighter(theme.lighter_bg_color_popup, 1.25) : "transparent"
            opacity: menuItem.enabled ? 1 : 0.3
        }

        arrow: Canvas {
            x: menuItem.width - 40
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
        }
    }
}
