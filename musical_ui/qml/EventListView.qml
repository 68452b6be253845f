import QtQuick
import QtQuick.Controls.Basic
import com.brindlewick.vell_ui

// The current song's edits other than markers: kind icon, bar in, bar out, kind
// and value. A click selects an edit (here and on the timeline), a double-click
// opens its tool; OSC edits open only while OSC is enabled.
Item {
    id: control

    property alias model: list.model
    property alias currentIndex: list.currentIndex
    property bool enableOsc: true
    property var headerNames: ["", "In", "Out", "Type", "Value"]
    property var headerWidths: [0.07, 0.22, 0.22, 0.19, 0.3]
    readonly property int itemRowHeight: 25
    readonly property int headerRowHeight: 35
    property int headerBarWidth: list.width - scrollBar.width - 10

    signal currentItemChanged(int index)
    signal editSelectedItem()

    function getSourceImage(type) {
        switch (type) {
        case "Caesura": return "qrc:/images/caesura.svg"
        case "Click": return "qrc:/images/click_event.svg"
        case "Cut": return "qrc:/images/cut.svg"
        case "Skip": return "qrc:/images/fermata_event.svg"
        case "Repeat": return "qrc:/images/repeat_event.svg"
        case "Tempo": return "qrc:/images/tempo_event.svg"
        case "TempoScale": return "qrc:/images/tempo_event.svg"
        case "Vamp": return "qrc:/images/vamp_event.svg"
        case "Transpose": return "qrc:/images/transpose_event.svg"
        case "Sfx": return "qrc:/images/sfx.svg"
        case "Ambient Sfx": return "qrc:/images/ambient_audio_event.svg"
        case "OSC": return "qrc:/images/lan.svg"
        }
        return ""
    }
    function cellWidth(i) { return Math.floor(headerWidths[i] * headerBarWidth) }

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
                Repeater {
                    model: control.headerNames
                    Text {
                        width: control.cellWidth(index)
                        height: parent.height
                        text: modelData
                        verticalAlignment: Text.AlignVCenter
                        color: theme.default_text_header_color
                        font: theme.default_font
                    }
                }
            }
        }
        Rectangle {
            width: parent.width; height: theme.bevel_width; color: theme.bevel_dark_color
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.NoButton; cursorShape: Qt.ArrowCursor }
        }
        Rectangle {
            width: parent.width; height: theme.bevel_width; color: theme.bevel_light_color
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.NoButton; cursorShape: Qt.ArrowCursor }
        }

        Rectangle {
            width: parent.width
            height: parent.height - control.headerRowHeight - 2 * theme.bevel_width
            color: theme.default_bg_color

            ListView {
                id: list
                objectName: "eventListView"
                anchors.fill: parent
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                keyNavigationEnabled: false
                // Rows scrolled out are reused for the rows scrolled in.
                reuseItems: true
                highlightFollowsCurrentItem: false
                preferredHighlightBegin: 0
                preferredHighlightEnd: 80
                highlight: Rectangle {
                    objectName: "eventListHighlight"
                    width: list.currentItem ? list.currentItem.width : 0
                    height: list.currentItem ? list.currentItem.height : 0
                    y: list.currentItem ? list.currentItem.y : 0
                    color: theme.default_selected_color
                    Behavior on y { SmoothedAnimation { duration: 250 } }
                }
                ScrollBar.vertical: CustomScrollBar { id: scrollBar; policy: ScrollBar.AlwaysOn }
                onCurrentItemChanged: control.currentItemChanged(currentIndex)

                delegate: Item {
                    id: row
                    objectName: "eventRow_" + index
                    width: list.width
                    height: control.itemRowHeight

                    Row {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        Item {
                            width: control.cellWidth(0)
                            height: parent.height
                            Image {
                                objectName: "eventIcon"
                                anchors.centerIn: parent
                                height: inText.implicitHeight
                                width: height
                                source: control.getSourceImage(model.type)
                                sourceSize: Qt.size(width, height)
                                fillMode: Image.PreserveAspectFit
                            }
                        }
                        Text {
                            id: inText
                            objectName: "eventIn"
                            width: control.cellWidth(1)
                            height: parent.height
                            text: model.in
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            color: "white"
                            font: theme.default_font
                        }
                        Text {
                            objectName: "eventOut"
                            width: control.cellWidth(2)
                            height: parent.height
                            text: model.out
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            color: "white"
                            font: theme.default_font
                        }
                        Text {
                            objectName: "eventType"
                            width: control.cellWidth(3)
                            height: parent.height
                            text: model.type
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            color: "white"
                            font: theme.default_font
                        }
                        Text {
                            objectName: "eventValue"
                            width: control.headerWidths[4] * control.headerBarWidth
                            height: parent.height
                            text: model.count
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            color: "white"
                            font: theme.default_font
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            list.currentIndex = index
                            control.currentItemChanged(index)
                        }
                        onDoubleClicked: {
                            if (model.type === "OSC" && !control.enableOsc) return
                            control.editSelectedItem()
                        }
                    }
                }
            }
        }
    }
}
