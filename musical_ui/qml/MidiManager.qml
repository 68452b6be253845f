import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import com.brindlewick.vell_ui

// The MIDI Manager: the MIDI input picker with its lamp, and one row per player
// command, which the controller places in the command column.
Window {
    id: root

    VellTheme { id: theme }

    property alias sourceModel: sourcePicker.model
    property int sourceIndex: 0
    property alias sourceStatus: sourceLamp.value
    property alias commandColumnObject: commandColumn

    signal sourceSelected(int sourceIndex)

    title: "MIDI Manager"
    visible: false
    modality: Qt.ApplicationModal
    flags: Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    color: theme.default_bg_color

    FixedWindowSize {
        window: root
        width: 660
        height: content.implicitHeight + 2 * 16
    }

    onVisibleChanged: if (visible) closeButton.forceActiveFocus()

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        Rectangle {
            objectName: "sourceBand"
            color: Qt.lighter(theme.default_bg_color, 1.25)
            Layout.preferredHeight: 50
            Layout.preferredWidth: sourceRow.implicitWidth + 2 * 10

            RowLayout {
                id: sourceRow
                anchors.fill: parent
                anchors.margins: 10
                spacing: 10

                Text {
                    text: "MIDI Source"
                    font: theme.default_font
                    color: theme.default_text_color
                }
                CustomComboBox {
                    id: sourcePicker
                    objectName: "sourcePicker"
                    Layout.preferredWidth: 250
                    currentIndex: root.sourceIndex
                    onActivated: (index) => root.sourceSelected(sourcePicker.currentIndex)
                }
                Indicator {
                    id: sourceLamp
                    objectName: "sourceIndicator"
                }
            }
        }

        Rectangle {
            objectName: "commandGrid"
            color: Qt.lighter(theme.default_bg_color, 1.25)
            Layout.fillWidth: true
            Layout.preferredHeight: header.height + commandColumn.implicitHeight + 3 * 10

            RowLayout {
                id: header
                x: 10
                y: 10
                width: parent.width - 20
                height: headerMetrics.height + 2 * 10
                spacing: 0

                FontMetrics {
                    id: headerMetrics
                    font: theme.default_font
                }
                Repeater {
                    model: [["Command", 125], ["MIDI Status", 150], ["Channel", 75], ["Note", 75],
                            ["Learn", 100], ["Status", 40]]
                    Text {
                        Layout.preferredWidth: modelData[1]
                        text: modelData[0]
                        horizontalAlignment: modelData[0] === "Status" ? Text.AlignHCenter : Text.AlignLeft
                        font: theme.default_font
                        color: theme.default_text_color
                    }
                }
                Item { Layout.fillWidth: true }
            }

            Column {
                id: commandColumn
                objectName: "commandColumn"
                x: 10
                y: header.y + header.height
                width: parent.width - 20
            }
        }

        Item { Layout.fillHeight: true }

        FlatButton {
            id: closeButton
            objectName: "closeButton"
            Layout.alignment: Qt.AlignRight
            text: "Close"
            focus: true
            onClicked: root.close()
            Keys.onEscapePressed: root.close()
        }
    }

    Shortcut {
        sequence: "Escape"
        onActivated: root.close()
    }
}
