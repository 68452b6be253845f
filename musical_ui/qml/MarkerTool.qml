import QtQuick
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The marker tool's window: one bar and beat and the marker's text.
EditTool {
    id: root

    property alias strValue: markerInput.text

    signal createMarkerRequest(string bar, int beat, string text)
    signal changeMarkerRequest(string bar, int beat, string text)
    signal markerToolClosing()

    // 2.5 pickers wide, and never narrower than the pickers themselves.
    function calculateWidth() {
        return Math.max(barAndBeatPanel.comboBoxWidth * 2.5, barAndBeatPanel.implicitWidth + 50)
    }

    fixedWidth: calculateWidth()
    fixedHeight: mainColumn.implicitHeight + 50
    flags: Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    modality: Qt.ApplicationModal
    title: isEdit ? qsTr('Edit Marker') : qsTr('Create Marker')

    onWindowClosing: root.markerToolClosing()

    Component.onCompleted: markerInput.field.focus = true

    Connections {
        target: buttonRow
        function onOkayClicked() {
            if (root.isEdit)
                root.changeMarkerRequest(barAndBeatPanel.inBar, Number(barAndBeatPanel.inBeat), markerInput.text)
            else
                root.createMarkerRequest(barAndBeatPanel.inBar, Number(barAndBeatPanel.inBeat), markerInput.text)
            root.close()
        }
        function onCancelClicked() { root.close() }
    }

    ColumnLayout {
        id: mainColumn
        objectName: "mainColumn"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 25
        spacing: 15

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                buttonRow.cancelClicked()
                event.accepted = true
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                buttonRow.okayClicked()
                event.accepted = true
            }
        }

        BarAndBeatPanel {
            id: barAndBeatPanel
            objectName: "barAndBeatPanel"
            hasDuration: false
            Layout.fillWidth: true
            onPressEnter: buttonRow.okayClicked()
            onInBarInputChanged: root.inBarChanged()
            onInBeatInputChanged: root.inBeatChanged()
        }

        Text {
            id: markerLabel
            objectName: "markerLabel"
            text: qsTr('Marker')
            font: theme.default_font
            color: theme.default_text_color
            Layout.alignment: Qt.AlignHCenter
        }

        RecessedTextInput {
            id: markerInput
            objectName: "markerInput"
            width: barAndBeatPanel.comboBoxWidth
            Layout.fillWidth: true
            horizontalAlignment: TextInput.AlignLeft
        }

        StandardEditButtons {
            id: buttonRow
            objectName: "buttonRow"
            Layout.fillWidth: true
        }

        EventIdLabel {
            id: eventIdLabel
            objectName: "eventIdLabel"
            visible: false
            value: root.eventId
        }
    }
}
