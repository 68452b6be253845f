import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects

// The modal prompt: icon, heading, message, an optional confirmation box, an
// optional input field and up to three buttons (Cancel, OK and a third one
// whose label the caller chooses).
Window {
    id: inputWindow

    signal accepted()
    signal cancelled()
    signal negated()

    property string type: "INFO"
    property alias text: messageText.text
    property alias title: heading.text
    property alias value: inputField.text
    property bool showConfirmation: false
    property bool escToNegate: false
    property string confirmationPreamble: ""
    property string confirmationText: ""
    property alias acceptButtonText: okButton.text
    property alias cancelButtonText: cancelButton.text
    property alias negateButtonText: negateButton.text
    property alias showNegateButton: negateButton.visible
    property alias showInputField: inputField.visible

    readonly property int windowHeight: contentColumn.height + 32
    // Wide enough for the buttons' own texts side by side, never narrower than 425.
    readonly property int windowWidth: Math.max(425, Math.ceil(buttonRow.implicitWidth) + 32)
    readonly property bool confirmed: !showConfirmation || confirmationBox.checked

    visible: false
    modality: Qt.ApplicationModal
    flags: Qt.CustomizeWindowHint | Qt.WindowCloseButtonHint | Qt.Dialog
    color: theme.default_bg_color_popup

    onClosing: console.log("Closing")

    VellTheme { id: theme }

    FixedWindowSize {
        window: inputWindow
        width: inputWindow.windowWidth
        height: inputWindow.windowHeight
    }

    function getIconFromType(type) {
        switch (String(type).toUpperCase()) {
        case "ERROR": return "qrc:/images/error_icon.svg"
        case "WARNING": return "qrc:/images/warning_icon.svg"
        case "INFO": return "qrc:/images/info_icon.svg"
        case "LOCK": return "qrc:/images/lock.svg"
        default: return ""
        }
    }

    function getIconColorFromType(type) {
        switch (String(type).toUpperCase()) {
        case "ERROR": return "#FF5757"
        case "WARNING": return "#FFC400"
        case "INFO": return "#00AEEF"
        case "LOCK": return "#AAAAAA"
        default: return "Silver"
        }
    }

    function cancel() {
        inputWindow.close()
        inputWindow.cancelled()
    }
    function accept() {
        inputWindow.close()
        inputWindow.accepted()
    }
    function negate() {
        inputWindow.close()
        inputWindow.negated()
    }

    Component.onCompleted: inputField.field.focus = true

    // A focus scope, so that the keys still arrive here when the input field
    // is hidden.
    FocusScope {
        id: content
        objectName: "inputContent"
        anchors.fill: parent
        anchors.margins: 16
        focus: true

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                if (inputWindow.escToNegate)
                    inputWindow.negate()
                else
                    inputWindow.cancel()
                event.accepted = true
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                if (inputWindow.confirmed)
                    inputWindow.accept()
                event.accepted = true
            }
        }

        Column {
            id: contentColumn
            width: parent.width
            spacing: 16

            Image {
                id: icon
                objectName: "inputIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72
                height: 72
                sourceSize: Qt.size(72, 72)
                fillMode: Image.PreserveAspectFit
                smooth: true
                source: inputWindow.getIconFromType(inputWindow.type)
                layer.enabled: true
                layer.effect: ColorOverlay {
                    color: inputWindow.getIconColorFromType(inputWindow.type)
                }
            }
            Text {
                id: heading
                objectName: "inputHeading"
                width: parent.width
                color: theme.light_text_color
                font.pixelSize: theme.default_font.pixelSize + 1
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Text {
                id: messageText
                objectName: "inputMessage"
                width: parent.width
                font: theme.default_font
                color: theme.default_text_color
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                id: preamble
                objectName: "confirmationPreamble"
                width: parent.width
                text: inputWindow.confirmationPreamble
                font: theme.default_font
                color: theme.default_text_color
                linkColor: "white"
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
                visible: inputWindow.showConfirmation && inputWindow.confirmationPreamble !== ""
                onLinkActivated: (link) => Qt.openUrlExternally(link)

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.NoButton
                    cursorShape: preamble.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                }
            }
            CustomCheckbox {
                id: confirmationBox
                objectName: "confirmationCheckbox"
                checkboxTextStr: inputWindow.confirmationText
                checkboxTextColor: "white"
                visible: inputWindow.showConfirmation
            }
            RecessedTextInput {
                id: inputField
                objectName: "inputField"
                width: parent.width
                anchors.horizontalCenter: parent.horizontalCenter
                backgroundColor: Qt.lighter(theme.default_bg_color, 1.5)
            }
            // Each button as wide as its text needs, with a gap between them; the
            // window grows when long texts need more than its width.
            Row {
                id: buttonRow
                objectName: "buttonRow"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16

                FlatButton {
                    id: cancelButton
                    objectName: "cancelButton"
                    text: "Cancel"
                    onClicked: inputWindow.cancel()
                }
                FlatButton {
                    id: okButton
                    objectName: "okButton"
                    text: "OK"
                    isDefault: true
                    enabled: inputWindow.confirmed
                             && (!inputField.visible || inputField.text.trim() !== "")
                    onClicked: inputWindow.accept()
                }
                FlatButton {
                    id: negateButton
                    objectName: "negateButton"
                    text: ""
                    visible: false
                    onClicked: inputWindow.negate()
                }
            }
        }
    }
}
