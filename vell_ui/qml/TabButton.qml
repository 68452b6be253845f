import QtQuick
import QtQuick.Controls.Basic as Basic
import Qt5Compat.GraphicalEffects

// The module's own icon-and-text tab with a full bevel.
Basic.TabButton {
    id: control

    VellTheme { id: theme }

    property url source
    property int imageMargin: 5
    readonly property bool isSelected: Basic.TabBar.tabBar !== null && Basic.TabBar.tabBar.currentIndex === Basic.TabBar.index

    text: qsTr("Tab")
    font.bold: true
    width: 1.2 * implicitWidth

    contentItem: Item {
        implicitHeight: label.implicitHeight
        implicitWidth: label.implicitWidth + icon.implicitWidth + control.imageMargin

        Image {
            id: icon
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            source: control.source
            sourceSize.height: 0.8 * label.implicitHeight
            layer.enabled: !control.enabled
            layer.effect: ColorOverlay {
                color: "gray"
            }
        }
        Text {
            id: label
            objectName: "tabLabel"
            anchors.left: icon.right
            anchors.leftMargin: control.imageMargin
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: control.isSelected ? theme.tab_selected_text_color : theme.default_text_header_color
        }
    }

    background: Rectangle {
        objectName: "tabBackground"
        color: control.hovered ? theme.default_bg_hover_color
                               : (control.isSelected ? theme.default_bg_color : theme.default_bg_unselected_color)

        Rectangle {
            anchors.bottom: bottomLight.top
            width: parent.width
            height: 1
            color: theme.bevel_dark_color
            visible: !control.isSelected
        }
        Rectangle {
            id: bottomLight
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: theme.bevel_light_color
            visible: !control.isSelected
        }
        BasicBevel {}
    }
}
