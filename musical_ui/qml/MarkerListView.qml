import QtQuick
import QtQuick.Controls.Basic
import com.brindlewick.vell_ui

// The current song's markers with their bars. The row of the marker playback
// passed last is shaded; a click jumps to a marker, a double-click opens it in
// the marker tool.
Item {
    id: control

    property alias model: list.model
    property alias currentIndex: list.currentIndex
    property int passedIndex: -1
    property int marker_loc_col_width: 100
    readonly property int itemRowHeight: 25
    readonly property int headerRowHeight: 35

    signal currentItemChanged(int index)
    signal itemClicked()
    signal editSelectedItem()

    VellTheme { id: theme }

    Column {
        anchors.fill: parent
        anchors.margins: theme.bevel_width
        spacing: 0

        Rectangle {
            width: parent.width
            height: control.headerRowHeight
            color: theme.default_bg_color
            Row {
                anchors.fill: parent
                anchors.leftMargin: 10
                Text {
                    width: parent.width - control.marker_loc_col_width
                    height: parent.height
                    text: "Marker Name"
                    verticalAlignment: Text.AlignVCenter
                    color: theme.default_text_header_color
                    font: theme.default_font
                }
                Item {
                    width: control.marker_loc_col_width
                    height: parent.height
                    clip: true
                    Text {
                        anchors.fill: parent
                        text: "Location"
                        verticalAlignment: Text.AlignVCenter
                        color: theme.default_text_header_color
                        font: theme.default_font
                    }
                }
            }
        }
        Rectangle { width: parent.width; height: theme.bevel_width; color: theme.bevel_dark_color }
        Rectangle { width: parent.width; height: theme.bevel_width; color: theme.bevel_light_color }

        Rectangle {
            width: parent.width
            height: parent.height - control.headerRowHeight - 2 * theme.bevel_width
            color: theme.default_bg_color

            ListView {
                id: list
                objectName: "markerListView"
                anchors.fill: parent
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                keyNavigationEnabled: false
                // Rows scrolled out are reused for the rows scrolled in.
                reuseItems: true
                highlightFollowsCurrentItem: false
                highlight: Rectangle {
                    objectName: "markerListHighlight"
                    width: list.currentItem ? list.currentItem.width : 0
                    height: list.currentItem ? list.currentItem.height : 0
                    y: list.currentItem ? list.currentItem.y : 0
                    color: Qt.lighter(theme.default_selected_color, 1.1)
                    Behavior on y { SmoothedAnimation { duration: 250 } }
                }
                ScrollBar.vertical: CustomScrollBar { policy: ScrollBar.AlwaysOn }
                onCurrentItemChanged: control.currentItemChanged(currentIndex)

                delegate: Rectangle {
                    id: row
                    objectName: "markerRow_" + index
                    width: list.width
                    height: control.itemRowHeight
                    readonly property bool shaded: index === control.passedIndex && index !== list.currentIndex
                    color: shaded ? Qt.darker(theme.default_selected_color, 1.3) : "transparent"

                    Row {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        Text {
                            id: nameText
                            objectName: "markerName"
                            width: parent.width - control.marker_loc_col_width
                            height: parent.height
                            text: model.name
                            textFormat: Text.PlainText
                            verticalAlignment: Text.AlignVCenter
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            color: "white"
                            font: theme.default_font
                            VellToolTip {
                                text: nameText.text
                                delay: 1000
                                timeout: 5000
                                visible: nameText.truncated && rowHover.containsMouse
                                         && rowHover.mouseX < nameText.width
                            }
                        }
                        Text {
                            id: locationText
                            objectName: "markerLocation"
                            width: control.marker_loc_col_width
                            height: parent.height
                            text: model.location
                            textFormat: Text.PlainText
                            verticalAlignment: Text.AlignVCenter
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            color: "white"
                            font: theme.default_font
                            VellToolTip {
                                text: locationText.text
                                delay: 1000
                                timeout: 5000
                                visible: locationText.truncated && rowHover.containsMouse
                                         && rowHover.mouseX >= nameText.width
                            }
                        }
                    }
                    MouseArea {
                        id: rowHover
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            list.currentIndex = index
                            control.itemClicked()
                            control.currentItemChanged(list.currentIndex)
                        }
                        onDoubleClicked: control.editSelectedItem()
                    }
                }
            }
        }
    }
}
