import QtQuick
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The window of the range tools (cut, skip, vamp, repeat, tempo scale,
// transpose): in and out bar and beat, an optional count field with its
// window's rule, Cancel and OK, and the event id. Each tool document sets the
// titles and the count settings and turns okRequested into its own create or
// change request; this window only validates the count and closes.
EditTool {
    id: root

    // "": no count field; "vamp", "repeat", "tempo", "transpose": the field's rule.
    property string countRule: ""
    property string createTitle: "Edit Tool"
    property string editTitle: "Edit Tool"
    property string countCaption: ""
    property int countFrom: 0
    property int countTo: 500
    property var countDefault: 0
    property bool showSelectAll: false
    property bool showEventId: true
    readonly property bool hasCount: countRule !== ""

    property alias barModel: barAndBeatPanel.inBarModel
    property alias inBarModel: barAndBeatPanel.inBarModel
    property alias intValue: countInput.intValue
    property alias value: countInput.value
    property alias panel: barAndBeatPanel

    // The count an edit opened with, as its tool wrote it (none while
    // creating). Left as it opened, the count is neither checked against the
    // field's range nor sent as a change: an edit keeps a stored count the
    // field cannot hold, and its tool changes only what the user changed.
    property var openedCount: undefined
    property int openedIntValue: 0
    readonly property bool countEdited: hasCount && (openedCount === undefined
                                                     || countInput.value !== openedCount
                                                     || countInput.intValue !== openedIntValue)
    function keepOpenedCount() {
        openedCount = countInput.value
        openedIntValue = countInput.intValue
    }

    // Emitted by OK after validation; the tool document picks create or change.
    signal okRequested(string startBar, int startBeat, string endBar, int endBeat, int count)

    // 2.5 pickers wide, and never narrower than the pickers themselves.
    function calculateWidth() {
        return Math.max(barAndBeatPanel.comboBoxWidth * 2.5, barAndBeatPanel.implicitWidth + 50)
    }

    // A text the field can read as a number; blanks are none (so an emptied
    // field follows the window's rule for text that is not a number).
    function isNumberText(text) {
        var trimmed = String(text).trim()
        return trimmed !== "" && !isNaN(trimmed)
    }

    function enableIncrementButton() { countInput.incrementButton.enabled = true }
    function enableDecrementButton() { countInput.decrementButton.enabled = true }
    function disableIncrementButton() { countInput.incrementButton.enabled = false }
    function disableDecrementButton() { countInput.decrementButton.enabled = false }

    function validateInput() {
        if (!countEdited)
            return
        var text = countInput.value
        if (isNumberText(text)) {
            var number = Math.round(Number(text))
            var low = countRule === "vamp" ? 0 : countFrom
            if (number <= low) {
                countInput.intValue = low
                countInput.value = countRule === "vamp" ? "\u221e" : String(low)
                disableDecrementButton()
                enableIncrementButton()
            } else if (number >= countTo) {
                countInput.intValue = countTo
                countInput.value = String(countTo)
                enableDecrementButton()
                disableIncrementButton()
            } else {
                countInput.intValue = number
                enableDecrementButton()
                enableIncrementButton()
            }
        } else if (countRule === "vamp") {
            countInput.intValue = 0
            countInput.value = "\u221e"
            disableDecrementButton()
            enableIncrementButton()
        } else if (countRule !== "transpose") {
            // The last valid value comes back; transpose leaves the typed text.
            countInput.value = String(countInput.intValue)
        }
    }

    function increment() {
        if (countRule === "vamp" && countInput.value === "\u221e") {
            countInput.intValue = 1
            countInput.value = "1"
        } else {
            countInput.intValue = Math.min(countInput.intValue + 1, countTo)
            countInput.value = String(countInput.intValue)
        }
        if (countInput.intValue >= countTo)
            disableIncrementButton()
        enableDecrementButton()
    }

    function decrement() {
        if (countRule === "vamp" && (countInput.value === "1" || countInput.intValue <= 1)) {
            countInput.intValue = 0
            countInput.value = "\u221e"
            disableDecrementButton()
        } else {
            countInput.intValue = Math.max(countInput.intValue - 1, countFrom)
            countInput.value = String(countInput.intValue)
            if (countInput.intValue <= countFrom)
                disableDecrementButton()
        }
        enableIncrementButton()
    }

    function confirm() {
        validateInput()
        root.okRequested(barAndBeatPanel.inBar, Number(barAndBeatPanel.inBeat),
                         barAndBeatPanel.outBar, Number(barAndBeatPanel.outBeat),
                         hasCount ? countInput.intValue : 0)
        root.close()
    }

    title: isEdit ? editTitle : createTitle
    flags: Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    modality: Qt.ApplicationModal
    fixedWidth: calculateWidth()
    fixedHeight: mainColumn.implicitHeight + 50

    Component.onCompleted: {
        if (countRule === "vamp")
            disableDecrementButton()
        if (hasCount)
            countInput.inputFocus = true
        else
            mainColumn.forceActiveFocus()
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
            hasDuration: true
            showSelectAll: root.showSelectAll
            Layout.fillWidth: true
            onPressEnter: buttonRow.okayClicked()
            onInBarInputChanged: root.inBarChanged()
            onInBeatInputChanged: root.inBeatChanged()
        }

        Text {
            objectName: "countCaption"
            text: root.countCaption
            visible: root.hasCount
            font.pixelSize: 14
            color: theme.default_text_color
            Layout.alignment: Qt.AlignHCenter
        }

        RecessedSpinBox {
            id: countInput
            objectName: "countInput"
            visible: root.hasCount
            from: root.countFrom
            to: root.countTo
            defaultValue: root.countDefault
            width: 125
            inputWidth: 45
            textIndent: 0
            Layout.preferredWidth: 125
            Layout.alignment: Qt.AlignHCenter
            onIncrementValue: root.increment()
            onDecrementValue: root.decrement()
            // The keypad's Enter and focus loss only validate; Return also
            // confirms, through the column's key handler. Repeat validates on OK only.
            onEditingFinished: if (root.countRule !== "repeat") root.validateInput()
        }

        StandardEditButtons {
            id: buttonRow
            objectName: "buttonRow"
            Layout.fillWidth: true
            onOkayClicked: root.confirm()
            onCancelClicked: root.close()
        }

        EventIdLabel {
            objectName: "eventIdLabel"
            value: root.eventId
            visible: root.showEventId
            Layout.fillWidth: true
        }
    }
}
