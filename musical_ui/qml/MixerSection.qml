import QtQuick
import com.brindlewick.vell_ui

// A titled frame of the mixer page: a title bar (with content placed left of the
// title) over the frame's main content. No title, no title bar.
Rectangle {
    id: section

    property string title: "Instrumentals"
    property string toolTipText: ""
    property Item preTitleContent: Item {}
    property Item mainContent: Item {}

    radius: 3
    clip: true
    color: theme.default_bg_color_popup
    height: titleBar.height + contentArea.height

    Component.onCompleted: {
        preTitleContent.parent = preTitleHolder
        mainContent.parent = contentArea
    }

    Rectangle {
        id: titleBar
        objectName: "sectionTitleBar"
        visible: section.title !== ""
        width: parent.width
        height: visible ? titleText.implicitHeight * 1.75 : 0
        radius: section.radius
        color: Qt.lighter(theme.default_bg_color_popup, 1.15)

        // Square lower corners: only the top ones follow the frame's radius.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }

        Item {
            id: preTitleHolder
            x: 5
            width: section.preTitleContent.width
            height: parent.height
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: titleText
            objectName: "sectionTitle"
            anchors.left: preTitleHolder.right
            anchors.verticalCenter: parent.verticalCenter
            text: section.title
            textFormat: Text.PlainText
            font: theme.default_font
            color: "white"

            MouseArea {
                id: titleHover
                anchors.fill: parent
                hoverEnabled: true
            }
            VellToolTip {
                text: section.toolTipText
                delay: 500
                visible: titleHover.containsMouse && section.toolTipText !== ""
            }
        }
    }

    Item {
        id: contentArea
        anchors.top: titleBar.bottom
        width: parent.width
        height: section.mainContent.height + section.mainContent.anchors.topMargin
                + section.mainContent.anchors.bottomMargin
    }
}
