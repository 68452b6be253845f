import QtQuick
import QtQuick.Controls.Basic as Basic

// The text-only tab of the main window's mode bar. It reads the theme of the
// window that holds it.
Basic.TabButton {
    id: control

    property color selectedColor: "white"
    property color hoverColor: "dimgray"
    readonly property bool isSelected: Basic.TabBar.tabBar !== null && Basic.TabBar.tabBar.currentIndex === Basic.TabBar.index

    text: qsTr("Tab")
    implicitHeight: 35
    font.pixelSize: 14
    width: 1.2 * implicitWidth

    contentItem: Text {
        objectName: "modeTabLabel"
        height: control.height
        text: control.text
        font.family: control.font.family
        font.pixelSize: control.font.pixelSize
        font.bold: control.isSelected
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: !control.enabled ? "dimgray" : (control.isSelected ? "white" : "gray")
    }

    background: Rectangle {
        objectName: "modeTabBackground"
        color: control.isSelected ? "transparent"
                                  : (control.hovered ? Qt.lighter(theme.default_bg_color, 1.3) : "transparent")

        Rectangle {
            objectName: "modeTabTopStrip"
            width: parent.width
            height: 3
            visible: control.isSelected || control.hovered
            color: control.isSelected ? control.selectedColor : control.hoverColor
        }
    }

    MouseArea {
        objectName: "modeTabCursorArea"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: (control.hovered && !control.isSelected) ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
