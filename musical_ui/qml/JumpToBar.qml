import QtQuick
import QtQuick.Controls
import com.brindlewick.vell_ui

// Modal pop-up in which the operator types a bar of the current song. The text
// goes out unchanged through ok(); the answer comes back through result().
Item {
    id: root
    property string barNum: "0"
    property alias promptText: prompt.text

    signal ok()

    VellTheme { id: theme }

    function open() { popup.open() }
    function exit() {
        field.clear()
        field.forceActiveFocus()
        popup.close()
    }
    function result(success) {
        if (success)
            popup.close()
        else
            popup.barNotFound()
    }

    Popup {
        id: popup
        objectName: "jumpToBarPopup"
        modal: true
        width: 280
        height: 50
        padding: 0
        x: 300
        y: 220
        background: Rectangle { color: theme.light_background_color }
        Overlay.modal: Rectangle { color: "#88000000" }

        function barNotFound() { field.barNotFound() }

        onOpened: field.forceActiveFocus()
        onClosed: root.exit()

        TextField {
            id: field
            objectName: "barField"
            width: 120
            height: 40
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            color: theme.light_text_color
            verticalAlignment: TextInput.AlignVCenter
            background: Rectangle { color: "black" }

            function submit() {
                root.barNum = field.displayText
                field.clear()
                field.forceActiveFocus()
                root.ok()
            }
            function barNotFound() {
                field.text = "Bar not found!"
                field.selectAll()
            }

            Keys.onReturnPressed: submit()
            Keys.onEnterPressed: submit()

            Text {
                id: prompt
                text: "Enter Bar Number"
                padding: 10
                anchors.verticalCenter: parent.verticalCenter
                color: theme.default_text_color
                visible: field.text === "" && field.preeditText === ""
            }
        }

        FlatButton {
            id: cancelButton
            objectName: "cancelButton"
            text: "Cancel"
            width: 60
            anchors.left: field.right
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.exit()
        }
        FlatButton {
            objectName: "okButton"
            text: "OK"
            width: 60
            anchors.left: cancelButton.right
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            onClicked: {
                field.submit()
                root.exit()
            }
        }
    }
}
