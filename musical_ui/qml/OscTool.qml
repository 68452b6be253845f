import QtQuick
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The OSC event tool's window: one bar and beat with a shift in ticks, the
// network destination and the command text.
EditTool {
    id: root

    property alias strValue: commandInput.text
    property alias networkModel: networkIdInput.model
    property alias networkCurrentIndex: networkIdInput.currentIndex
    property alias inShift: barAndBeatPanel.inShift
    property int inShiftMin: 0
    property alias inShiftMax: barAndBeatPanel.inMaxMicroshift
    property alias inShiftEnabled: barAndBeatPanel.inShiftEnabled

    signal createRequest(string bar, int beat, string text, string networkId, real inShift)
    signal changeRequest(string bar, int beat, string text, string networkId, real inShift)
    signal toolClosing()

    function calculateWidth() {
        return barAndBeatPanel.comboBoxWidth * 4.5
    }
    // No destination chosen sends an empty id, not "undefined".
    function chosenNetworkId() {
        var id = networkIdInput.currentValue
        return id === undefined || id === null ? "" : String(id)
    }

    fixedWidth: calculateWidth()
    fixedHeight: mainColumn.implicitHeight + 50
    flags: Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    modality: Qt.ApplicationModal
    title: isEdit ? qsTr('Edit OSC Command') : qsTr('Create OSC Command')

    onWindowClosing: root.toolClosing()

    Component.onCompleted: commandInput.field.focus = true

    Connections {
        target: buttonRow
        function onOkayClicked() {
            if (root.isEdit)
                root.changeRequest(barAndBeatPanel.inBar, Number(barAndBeatPanel.inBeat), commandInput.text,
                                   root.chosenNetworkId(), barAndBeatPanel.inShift)
            else
                root.createRequest(barAndBeatPanel.inBar, Number(barAndBeatPanel.inBeat), commandInput.text,
                                   root.chosenNetworkId(), barAndBeatPanel.inShift)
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
            hasMicroshift: true
            inMinMicroshift: root.inShiftMin
            Layout.fillWidth: true
            onPressEnter: buttonRow.okayClicked()
            onInBarInputChanged: root.inBarChanged()
            onInBeatInputChanged: root.inBeatChanged()
        }

        Text {
            objectName: "networkLabel"
            text: qsTr('Network')
            font: theme.default_font
            color: theme.default_text_color
            Layout.alignment: Qt.AlignHCenter
        }

        CustomComboBox {
            id: networkIdInput
            objectName: "networkIdInput"
            textRole: "name"
            valueRole: "networkId"
            width: 200
            Layout.preferredWidth: 200
            Layout.alignment: Qt.AlignHCenter
            enabled: true
            onEnterPressed: buttonRow.okayClicked()
        }

        Text {
            id: oscCommandLabel
            objectName: "oscCommandLabel"
            text: qsTr('OSC Command')
            font: theme.default_font
            color: theme.default_text_color
            Layout.alignment: Qt.AlignHCenter
        }

        RecessedTextInput {
            id: commandInput
            objectName: "commandInput"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignHCenter
        }

        ColumnLayout {
            Layout.fillWidth: true

            Text {
                id: txtExampleCommandsLabel
                text: qsTr('Example Commands')
                font: theme.default_font
                color: theme.default_text_color
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            TextEdit {
                id: txtExamples
                objectName: "exampleCommands"
                readOnly: true
                text: "/vell/volume (-#db)\n" + "/vell/fadeout (#time)\n" + "/vell/fadeto (-#db) (#time)\n"
                // Qt 6.4 has no style hint in QML: without "Courier New" the
                // system's monospace family stands in, as a typewriter hint would.
                font.family: Qt.fontFamilies().indexOf("Courier New") >= 0 ? "Courier New" : "monospace"
                font.pixelSize: theme.default_font.pixelSize - 2
                wrapMode: TextEdit.WrapAnywhere
                color: theme.default_text_color
                horizontalAlignment: TextEdit.AlignHCenter
                Layout.fillWidth: true
            }
        }

        StandardEditButtons {
            id: buttonRow
            objectName: "buttonRow"
            Layout.fillWidth: true
        }

        EventIdLabel {
            id: eventIdLabel
            objectName: "eventIdLabel"
            value: root.eventId
            visible: false
        }
    }
}
