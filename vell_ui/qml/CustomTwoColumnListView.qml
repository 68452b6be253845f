import QtQuick
import QtQuick.Controls.Basic

// A selectable list of rows with two texts, the roles "first" and "second".
// A click gives it the focus; Up and Down move the current row. It reads the
// theme of the document that holds it.
ListView {
    id: list

    property int rowHeight: 30
    property var colWidths: [list.width / 2, list.width / 2]
    property var leftSpacerWidth: 10

    clip: true
    activeFocusOnTab: true
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.StopAtBounds
    keyNavigationWraps: false
    highlightFollowsCurrentItem: true
    highlightMoveDuration: 250
    highlightMoveVelocity: -1

    Keys.onUpPressed: (event) => {
        if (currentIndex > 0)
            currentIndex = currentIndex - 1
        event.accepted = true
    }
    Keys.onDownPressed: (event) => {
        if (currentIndex < count - 1)
            currentIndex = currentIndex + 1
        event.accepted = true
    }

    Rectangle {
        objectName: "listBackground"
        parent: list
        anchors.fill: parent
        z: -5
        color: Qt.lighter(theme.default_bg_color, 1.25)
    }

    highlight: Rectangle {
        objectName: "listHighlight"
        width: list.currentItem ? list.currentItem.width : 0
        height: list.currentItem ? list.currentItem.height : 0
        color: theme.default_selected_color
    }

    Rectangle {
        objectName: "listFocusFrame"
        parent: list
        anchors.fill: parent
        z: 10
        color: "transparent"
        border.width: 2
        border.color: theme.default_selected_color_intense
        opacity: 0.7
        visible: list.activeFocus
    }

    ScrollBar.vertical: CustomScrollBar {}

    delegate: Item {
        id: row

        readonly property bool isCurrent: ListView.isCurrentItem

        width: ListView.view ? ListView.view.width : 125
        height: list.rowHeight

        FocusHighlight {
            objectName: "rowFocusHighlight"
            anchors.fill: parent
            visible: list.activeFocus && row.isCurrent
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton
            onClicked: {
                list.currentIndex = index
                list.forceActiveFocus()
            }
        }
        Row {
            Rectangle {
                color: "transparent"
                width: list.leftSpacerWidth
                height: 20
            }
            Text {
                objectName: "firstText"
                textFormat: Text.PlainText
                width: list.colWidths[0]
                height: list.rowHeight
                text: model.first
                font: theme.default_font
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                color: row.isCurrent ? "white" : theme.default_text_color
            }
            Text {
                objectName: "secondText"
                textFormat: Text.PlainText
                width: list.colWidths[1]
                height: list.rowHeight
                text: model.second
                font: theme.default_font
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                color: row.isCurrent ? "white" : theme.default_text_color
            }
        }
    }
}
