import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic
import com.brindlewick.vell_ui

// The modal message window: an icon for the type, a heading, the message,
// an optional acknowledgement box, an optional "Do not show again" box and OK.
// Its controller sets the properties and listens to checkboxConfirmed().
Window {
    id: dialogWindow

    signal accepted()
    signal checkboxConfirmed()

    property string type: "INFO"
    property alias title: heading.text
    property alias text: messageText.text
    property bool showCheckbox: false
    property bool makeNeverShowSecret: false
    property bool largerWindow: false
    property bool acknowledgeCheckbox: false
    property bool toggleNeverShowHeld: false
    property string okCheckboxString: "Acknowledge"

    readonly property int windowWidth: largerWindow ? 500 : 325
    readonly property int windowHeight: contentColumn.height + 32

    visible: false
    modality: Qt.ApplicationModal
    flags: Qt.CustomizeWindowHint | Qt.WindowCloseButtonHint | Qt.Dialog
    color: theme.default_bg_color_popup

    VellTheme { id: theme }

    FixedWindowSize {
        window: dialogWindow
        width: dialogWindow.windowWidth
        height: dialogWindow.windowHeight
    }

    function getIconFromType(type) {
        switch (String(type).toUpperCase()) {
        case "ERROR": return "qrc:/images/error_icon.svg"
        case "WARNING": return "qrc:/images/warning_icon.svg"
        case "INFO": return "qrc:/images/info_icon.svg"
        default: return ""
        }
    }

    function getIconColorFromType(type) {
        switch (String(type).toUpperCase()) {
        case "ERROR": return "#FF5757"
        case "WARNING": return "#FFC400"
        case "INFO": return "#00AEEF"
        default: return "Silver"
        }
    }

    // OK, Return, Enter and Escape all end here. A tick in the hidden
    // "Do not show again" box still counts.
    function activateOk() {
        if (neverShowCheckbox.checked)
            dialogWindow.checkboxConfirmed()
        dialogWindow.accepted()
        dialogWindow.close()
    }

    readonly property bool isMac: Qt.platform.os === "osx" || Qt.platform.os === "macos"

    Item {
        id: content
        objectName: "dialogContent"
        anchors.fill: parent
        anchors.margins: 16
        focus: true

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                dialogWindow.activateOk()
            if (event.isAutoRepeat) {
                event.accepted = true
                return
            }
            var heldKey = dialogWindow.isMac ? Qt.Key_Alt : Qt.Key_Control
            var heldModifier = dialogWindow.isMac ? Qt.AltModifier : Qt.ControlModifier
            if (event.key === heldKey || (event.modifiers & heldModifier))
                dialogWindow.toggleNeverShowHeld = true
            event.accepted = false
        }
        Keys.onReleased: (event) => {
            if (event.isAutoRepeat) {
                event.accepted = true
                return
            }
            var heldKey = dialogWindow.isMac ? Qt.Key_Alt : Qt.Key_Control
            var heldModifier = dialogWindow.isMac ? Qt.AltModifier : Qt.ControlModifier
            // The release of Ctrl itself still reports Ctrl among the modifiers.
            dialogWindow.toggleNeverShowHeld = event.key !== heldKey && (event.modifiers & heldModifier) !== 0
            event.accepted = false
        }

        Column {
            id: contentColumn
            width: parent.width
            spacing: 16

            Image {
                id: icon
                objectName: "dialogIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72
                height: 72
                sourceSize: Qt.size(72, 72)
                fillMode: Image.PreserveAspectFit
                smooth: true
                source: dialogWindow.getIconFromType(dialogWindow.type)
                property color tint: dialogWindow.getIconColorFromType(dialogWindow.type)
                layer.enabled: true
                layer.effect: TintOverlay {
                    color: icon.tint
                }
            }
            Text {
                id: heading
                objectName: "dialogHeading"
                width: parent.width
                color: theme.light_text_color
                font.pixelSize: theme.default_font.pixelSize + 1
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Text {
                id: messageText
                objectName: "dialogMessage"
                width: parent.width
                font: theme.default_font
                color: theme.default_text_color
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.AutoText
                onLinkActivated: (link) => Qt.openUrlExternally(link)

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.NoButton
                    cursorShape: messageText.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                }
            }
            CustomCheckbox {
                id: acknowledgeBox
                objectName: "acknowledgeCheckbox"
                anchors.horizontalCenter: parent.horizontalCenter
                checkboxTextStr: dialogWindow.okCheckboxString
                visible: dialogWindow.acknowledgeCheckbox
            }
            CustomCheckbox {
                id: neverShowCheckbox
                objectName: "neverShowCheckbox"
                anchors.horizontalCenter: parent.horizontalCenter
                checkboxTextStr: "Do not show again"
                visible: dialogWindow.showCheckbox
                         || (dialogWindow.makeNeverShowSecret && dialogWindow.toggleNeverShowHeld)
            }
            FlatButton {
                id: okButton
                objectName: "okButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "OK"
                isDefault: true
                enabled: !dialogWindow.acknowledgeCheckbox || acknowledgeBox.checked
                onClicked: dialogWindow.activateOk()
            }
        }
    }
}
