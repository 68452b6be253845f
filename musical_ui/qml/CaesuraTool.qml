import QtQuick
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The caesura tool's window: one bar and beat, a shift in ticks after that
// beat, and a note when the caesura plays in one product only.
EditTool {
    id: root

    property alias inBarModel: barAndBeatPanel.inBarModel
    property alias inShift: barAndBeatPanel.inShift
    property alias inShiftMax: barAndBeatPanel.inMaxMicroshift
    property alias inShiftEnabled: barAndBeatPanel.inShiftEnabled
    property int inShiftMin: 0
    property string toolNote: ""

    signal changeCaesuraRequest(var bar, var beat, real inShift)
    signal createCaesuraRequest(var bar, var beat, real inShift)
    signal caesuraToolClosing()

    function calculateWidth() {
        return barAndBeatPanel.comboBoxWidth * 4.5
    }

    fixedWidth: calculateWidth()
    fixedHeight: mainColumn.height + 50
    flags: Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    modality: Qt.ApplicationModal
    title: isEdit ? qsTr('Edit Caesura') : qsTr('Create Caesura')

    onWindowClosing: root.caesuraToolClosing()

    Connections {
        target: buttonRow
        function onOkayClicked() {
            if (root.isEdit)
                root.changeCaesuraRequest(barAndBeatPanel.inBar, barAndBeatPanel.inBeat, barAndBeatPanel.inShift)
            else
                root.createCaesuraRequest(barAndBeatPanel.inBar, barAndBeatPanel.inBeat, barAndBeatPanel.inShift)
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
        focus: true

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                buttonRow.cancelClicked()
                event.accepted = true
            } else if (event.key === Qt.Key_Return) {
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

        StandardEditButtons {
            id: buttonRow
            objectName: "buttonRow"
            Layout.fillWidth: true
        }

        Text {
            objectName: "toolNote"
            text: root.toolNote
            visible: root.toolNote !== ""
            font: theme.small_font
            color: theme.dim_text_color
            Layout.alignment: Qt.AlignHCenter
        }

        EventIdLabel {
            objectName: "eventIdLabel"
            value: root.eventId
            Layout.topMargin: root.toolNote !== "" ? -10 : 0
            Layout.fillWidth: true
        }

        Item { Layout.fillHeight: true }
    }
}
