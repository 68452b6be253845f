import QtQuick
import QtQuick.Layouts

// "Cancel" and "OK" at the right of a tool window. Escape and Return pressed
// anywhere inside the row act as the two buttons, so Return confirms even
// while "Cancel" holds the focus; Space presses the focused button.
Item {
    id: buttons

    signal cancelClicked()
    signal okayClicked()

    implicitWidth: buttonRow.implicitWidth
    implicitHeight: cancelButton.implicitHeight

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            buttons.cancelClicked()
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            buttons.okayClicked()
            event.accepted = true
        }
    }

    RowLayout {
        id: buttonRow
        anchors.fill: parent
        spacing: 20

        Item { Layout.fillWidth: true }

        FlatButton {
            id: cancelButton
            objectName: "cancelButton"
            text: "Cancel"
            Layout.preferredWidth: 80
            Layout.alignment: Qt.AlignRight
            onClicked: buttons.cancelClicked()
        }
        FlatButton {
            id: okButton
            objectName: "okButton"
            text: "OK"
            isDefault: true
            Layout.preferredWidth: cancelButton.width
            Layout.alignment: Qt.AlignRight
            onClicked: buttons.okayClicked()
        }
    }
}
