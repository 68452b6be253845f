import QtQuick
import QtQuick.Layouts

// A "-" button, a recessed text field and a "+" button that only report: the
// host changes the value, the text and the buttons' enabled states itself.
Item {
    id: root

    property alias value: input.text
    property int intValue: 1
    property alias editable: input.editable
    property alias inputWidth: input.requestedWidth
    property int from: 0
    property int to: 99
    property alias textIndent: input.textIndent
    property alias decrementButton: minusButton
    property alias incrementButton: plusButton
    property var defaultValue: "\u221e"
    property alias inputFocus: input.focus

    signal decrementValue()
    signal incrementValue()
    signal editingFinished()
    signal textEdited()

    height: 25
    width: row.implicitWidth + 2

    onIntValueChanged: {
        minusButton.enabled = intValue > from
        plusButton.enabled = intValue < to
    }

    Component.onCompleted: {
        intValue = defaultValue === "\u221e" ? from : parseInt(defaultValue)
        input.text = defaultValue
    }

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 0

        FlatButton {
            id: minusButton
            objectName: "minusButton"
            text: "-"
            Layout.preferredWidth: 25
            Layout.preferredHeight: 25
            onClicked: root.decrementValue()
        }
        RecessedTextInput {
            id: input
            objectName: "spinInput"
            property int requestedWidth: 50
            Layout.preferredWidth: requestedWidth
            Layout.preferredHeight: 25
            Layout.fillWidth: true
            horizontalAlignment: TextInput.AlignHCenter
            onEditingFinished: root.editingFinished()
            onTextEdited: root.textEdited()
        }
        FlatButton {
            id: plusButton
            objectName: "plusButton"
            text: "+"
            Layout.preferredWidth: 25
            Layout.preferredHeight: 25
            onClicked: root.incrementValue()
        }
    }
}
