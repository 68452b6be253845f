import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts

// A row of tabs and a filler to the right edge, with a light line along the
// bottom that is broken under the current tab, so the current tab looks open
// towards the panel below.
Item {
    id: root

    VellTheme { id: theme }

    default property alias contents: innerBar.contentData
    property alias currentIndex: innerBar.currentIndex

    readonly property Item currentTab: innerBar.currentItem

    implicitHeight: Math.floor(row.implicitHeight)

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 0

        Basic.TabBar {
            id: innerBar
            objectName: "innerTabBar"
            spacing: 0
            currentIndex: 4
            Layout.fillHeight: true
            font: theme.default_font
            background: Rectangle {
                color: theme.default_bg_unselected_color
            }
        }
        Rectangle {
            id: filler
            objectName: "tabBarFiller"
            implicitHeight: innerBar.height
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Qt.darker(theme.default_bg_unselected_color, 1.0)

            Rectangle {
                anchors.bottom: fillerLight.top
                width: parent.width
                height: theme.bevel_width
                color: theme.bevel_dark_color
            }
            Rectangle {
                id: fillerLight
                anchors.bottom: parent.bottom
                width: parent.width
                height: theme.bevel_width
                color: theme.bevel_light_color
            }
        }
    }

    // The light line under the tabs, broken under the current one.
    Rectangle {
        objectName: "openingLineLeft"
        z: 10
        x: 0
        y: root.height - height
        height: 1
        width: root.currentTab ? root.currentTab.x : 0
        color: theme.bevel_light_color
    }
    Rectangle {
        objectName: "openingLineRight"
        z: 10
        x: root.currentTab ? root.currentTab.x + root.currentTab.width : 0
        y: root.height - height
        height: 1
        width: root.currentTab ? innerBar.contentWidth - root.currentTab.x - root.currentTab.width + 1
                               : innerBar.contentWidth + 1
        color: theme.bevel_light_color
    }
}
