import QtQuick
import QtQuick.Controls.Basic

// A stand-alone menu row with a text. It reads the theme of the document that
// holds it.
MenuItem {
    id: item

    property alias menuText: label.text

    Rectangle {
        anchors.fill: parent
        color: Qt.darker(theme.default_bg_color, 1.1)
    }
    Label {
        id: label
        objectName: "menuItemLabel"
        anchors.fill: parent
        color: "white"
        leftPadding: 10
        topPadding: 10
        font.pixelSize: theme.default_font.pixelSize
    }
}
