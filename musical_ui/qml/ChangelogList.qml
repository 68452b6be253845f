import QtQuick
import QtQuick.Controls.Basic
import com.brindlewick.vell_ui

// One titled two-column list of the event-log manager: version and modification
// date of each log. A click selects a row and says so through listHasFocus.
Item {
    id: root

    property bool isLocal: true
    property alias model: list.model
    property alias index: list.currentIndex
    property var titles: ["Log Version", "Modified"]
    property int rowHeight: 30
    property var colWidths: [list.width * 0.35, list.width * 0.65]
    property int leftSpacerWidth: 10
    property alias title: heading.text

    signal listHasFocus(bool isLocal)

    function isSelected() {
        return list.currentIndex > -1
    }

    VellTheme { id: theme }

    Component.onCompleted: list.currentIndex = -1

    Column {
        id: header
        x: 5
        y: 5
        width: parent.width - 10
        spacing: 5

        Text {
            id: heading
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 16
            color: "white"
        }
        Row {
            height: 20
            Item { width: root.leftSpacerWidth; height: 1 }
            Repeater {
                model: root.titles
                Text {
                    width: root.colWidths[index]
                    text: modelData
                    font.pixelSize: 14
                    font.bold: true
                    color: theme.default_text_header_color
                    elide: Text.ElideRight
                }
            }
        }
    }

    Rectangle {
        x: 5
        anchors.top: header.bottom
        anchors.topMargin: 5
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 5
        width: parent.width - 10
        color: Qt.lighter(theme.default_bg_color, 1.25)

        ListView {
            id: list
            objectName: root.isLocal ? "localLogList" : "serverLogList"
            anchors.fill: parent
            clip: true
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            highlightMoveDuration: 250
            highlight: Rectangle { color: theme.default_selected_color }

            delegate: Item {
                id: row
                objectName: "logRow_" + version
                width: list.width
                height: root.rowHeight
                readonly property bool current: ListView.isCurrentItem

                Row {
                    anchors.fill: parent
                    Item { width: root.leftSpacerWidth; height: 1 }
                    Text {
                        width: root.colWidths[0]
                        anchors.verticalCenter: parent.verticalCenter
                        text: version
                        font.pixelSize: 14
                        elide: Text.ElideRight
                        color: row.current ? "white" : theme.default_text_color
                    }
                    Text {
                        width: root.colWidths[1]
                        anchors.verticalCenter: parent.verticalCenter
                        text: modified
                        font.pixelSize: 14
                        elide: Text.ElideRight
                        color: row.current ? "white" : theme.default_text_color
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton
                    onClicked: {
                        list.currentIndex = index
                        root.listHasFocus(root.isLocal)
                    }
                }
            }

            ScrollBar.vertical: ScrollBar {
                id: bar
                policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                width: 20
                background: Rectangle { color: Qt.lighter(theme.default_bg_color, 0.7) }
                contentItem: Item {
                    implicitWidth: 20
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 6
                        height: parent.height
                        color: bar.hovered ? theme.default_bg_color : Qt.lighter(theme.default_bg_color, 0.90)
                        BasicBevel {}
                    }
                }
            }
        }
    }
}
