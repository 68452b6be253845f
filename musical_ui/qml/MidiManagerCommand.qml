import QtQuick
import QtQuick.Layouts
import com.brindlewick.vell_ui

// One command row of the MIDI Manager: name, status, channel and note pickers,
// Learn and a lamp. Picker changes are reported only while "initializing" is
// false, so the controller's own updates are never sent back.
Item {
    id: root

    VellTheme { id: theme }

    property bool learnedCommand: false
    property bool learningCommand: false
    property var columnWidths
    property alias commandName: nameLabel.text
    property var midiStatusModel
    property bool enabledCommand: true
    property int midiStatusIndex: -1
    property int channelIndex: -1
    property int midiNoteIndex: -1
    property bool initializing: true

    readonly property var widths: columnWidths ? columnWidths : [125, 150, 75, 75, 100, 40]

    signal learnClicked()
    signal midiStatusChanged(int newStatus)
    signal channelChanged(int newChannel)
    signal noteChanged(int newNote)

    // A pick by hand replaces a picker's bound index; these keep every picker
    // following its property, and the properties following a pick.
    onMidiStatusIndexChanged: statusPicker.currentIndex = midiStatusIndex
    onChannelIndexChanged: channelPicker.currentIndex = channelIndex
    onMidiNoteIndexChanged: notePicker.currentIndex = midiNoteIndex

    width: row.implicitWidth
    height: 35

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 0

        Text {
            id: nameLabel
            objectName: "commandNameLabel"
            Layout.preferredWidth: root.widths[0]
            text: "Command"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: theme.default_font
            color: theme.default_text_color
        }
        CustomComboBox {
            id: statusPicker
            objectName: "statusPicker"
            Layout.preferredWidth: root.widths[1] - 10
            Layout.rightMargin: 10
            model: root.midiStatusModel
            valueRole: "value"
            textRole: "displayname"
            currentIndex: root.midiStatusIndex
            enabled: root.enabledCommand
            onCurrentValueChanged: {
                if (!root.initializing && currentIndex >= 0) {
                    root.midiStatusIndex = currentIndex
                    console.log("Selected " + currentIndex + ": " + currentValue)
                    root.midiStatusChanged(currentValue)
                }
            }
        }
        CustomComboBox {
            id: channelPicker
            objectName: "channelPicker"
            Layout.preferredWidth: root.widths[2] - 10
            Layout.rightMargin: 10
            // Channels 1 to 16; the index is the channel bits.
            model: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]
            currentIndex: root.channelIndex
            enabled: root.enabledCommand
            onCurrentIndexChanged: {
                if (!root.initializing && currentIndex >= 0) {
                    root.channelIndex = currentIndex
                    root.channelChanged(currentIndex)
                }
            }
        }
        CustomComboBox {
            id: notePicker
            objectName: "notePicker"
            Layout.preferredWidth: root.widths[3] - 10
            Layout.rightMargin: 10
            model: 128
            currentIndex: root.midiNoteIndex
            enabled: root.enabledCommand
            onCurrentIndexChanged: {
                if (!root.initializing && currentIndex >= 0) {
                    root.midiNoteIndex = currentIndex
                    root.noteChanged(currentIndex)
                }
            }
        }
        Item {
            Layout.preferredWidth: root.widths[4]
            Layout.preferredHeight: 30
            FlatButton {
                objectName: "learnButton"
                width: 100
                height: 30
                text: "Learn"
                enabled: root.enabledCommand
                onClicked: root.learnClicked()
            }
        }
        Item {
            Layout.preferredWidth: root.widths[5]
            Layout.preferredHeight: 30
            Indicator {
                objectName: "learnIndicator"
                anchors.centerIn: parent
                value: root.learnedCommand
                learning: root.learningCommand
            }
        }
    }
}
