import QtQuick
import QtQuick.Layouts

// An integer entry that steps, checks and clamps its value itself, and can
// show "Infinite" for the value one below its range.
Item {
    id: root

    property alias value: input.text
    property int intValue: 1
    property alias editable: input.editable
    property bool underflowWithInfinite: false
    property int from: 0
    property int to: 99

    signal validateInput()

    readonly property int lowestValue: underflowWithInfinite ? from - 1 : from

    // Keeps the value in range and the text and buttons in step with it.
    function applyIntValue() {
        if (intValue < lowestValue) {
            intValue = from
            return
        }
        if (intValue > to) {
            intValue = to
            return
        }
        minusButton.enabled = intValue !== lowestValue
        plusButton.enabled = intValue !== to
        input.text = (underflowWithInfinite && intValue === from - 1) ? "Infinite" : String(intValue)
    }

    height: 25

    onIntValueChanged: applyIntValue()
    Component.onCompleted: applyIntValue()

    onValidateInput: {
        var typed = parseInt(input.text)
        if (isNaN(typed)) {
            if (underflowWithInfinite) {
                input.text = "Infinite"
                intValue = from - 1
            } else {
                input.text = String(intValue)
            }
            return
        }
        if (typed > to)
            typed = to
        if (typed < from)
            typed = from
        input.text = String(typed)
        intValue = typed
    }

    RowLayout {
        anchors.fill: parent
        spacing: 5

        FlatButton {
            id: minusButton
            objectName: "minusButton"
            text: "-"
            Layout.preferredWidth: 25
            Layout.preferredHeight: 25
            onClicked: root.intValue = root.intValue - 1
            // The second click of a double click counts as a click of its own.
            onDoubleClicked: root.intValue = root.intValue - 1
        }
        CustomTextInput {
            id: input
            objectName: "spinInput"
            text: "1"
            Layout.preferredWidth: root.width - 50 - 4 * parent.spacing
            Layout.preferredHeight: 25
            horizontalAlignment: TextEdit.AlignHCenter
            onEditingFinished: root.validateInput()
        }
        FlatButton {
            id: plusButton
            objectName: "plusButton"
            text: "+"
            Layout.preferredWidth: 25
            Layout.preferredHeight: 25
            onClicked: root.intValue = root.intValue + 1
            onDoubleClicked: root.intValue = root.intValue + 1
        }
    }
}
