import QtQuick
import QtQuick.Controls.Basic

// The line between groups of menu entries.
MenuSeparator {
    id: separator

    property VellTheme theme: VellTheme {}

    contentItem: Rectangle {
        implicitHeight: 1
        color: separator.theme.light_border_color
    }
    background: Rectangle {
        implicitHeight: 8
        color: separator.theme.lighter_bg_color_popup
    }
}
