import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic
import com.brindlewick.vell_ui

// The message window, modal unless `blocking` is false: an icon for the type, a heading, the message,
// an optional acknowledgement box, an optional "Do not show again" box and OK.
// Its controller sets the properties and listens to checkboxConfirmed().
// It is as tall as its content, but never taller than the screen leaves room for:
// a longer message scrolls inside the window, and OK stays in view.
// A message whose text comes whole from outside (a list the player reports) is shown
// with plainText, as typed, never as markup.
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
    property bool plainText: false

    readonly property int windowWidth: largerWindow ? 500 : 325
    // The height the screen leaves for the window (its own height, or less where panels
    // take part of the desktop), less what a window manager's frame (title bar and
    // borders) takes.
    readonly property int frameAllowance: 64
    readonly property int roomOnScreen: Math.min(Screen.desktopAvailableHeight, Screen.height) - frameAllowance
    // What the column holds beside the message, its spacing included.
    readonly property real besideMessage: icon.height + heading.height + okButton.height + 3 * contentColumn.spacing
                                          + (acknowledgeBox.visible ? acknowledgeBox.height + contentColumn.spacing : 0)
                                          + (neverShowCheckbox.visible ? neverShowCheckbox.height + contentColumn.spacing : 0)
    readonly property int windowHeight: Math.min(Math.ceil(besideMessage + messageText.height) + 32, roomOnScreen)

    // A notice that holds nothing up: it blocks no window and takes no keys.
    property bool blocking: true

    visible: false
    modality: blocking ? Qt.ApplicationModal : Qt.NonModal
    flags: Qt.CustomizeWindowHint | Qt.WindowCloseButtonHint | Qt.Dialog
           | (blocking ? 0 : Qt.WindowDoesNotAcceptFocus)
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
            if (messageArea.scrollByKey(event.key)) {
                event.accepted = true
                return
            }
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
                wrapMode: Text.Wrap
            }
            // The message scrolls when the window cannot grow to hold it. Its scroll bar
            // lies in the window's right margin, so the text wraps at the same width
            // whether it scrolls or not.
            Flickable {
                id: messageArea
                objectName: "dialogMessageArea"
                width: parent.width + 14
                height: Math.max(0, Math.min(messageText.height,
                                             dialogWindow.windowHeight - 32 - dialogWindow.besideMessage))
                contentWidth: parent.width
                contentHeight: messageText.height
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                readonly property bool scrolls: contentHeight > height + 0.5

                ScrollBar.vertical: CustomScrollBar {
                    objectName: "dialogMessageScrollBar"
                    implicitWidth: 12
                    visible: messageArea.scrolls
                }

                // Up, Down, Page Up, Page Down, Home and End move through a message that scrolls.
                function scrollByKey(key) {
                    if (!scrolls)
                        return false
                    var line = messageText.font.pixelSize * 1.5
                    var steps = {}
                    steps[Qt.Key_Up] = -line
                    steps[Qt.Key_Down] = line
                    steps[Qt.Key_PageUp] = -height
                    steps[Qt.Key_PageDown] = height
                    steps[Qt.Key_Home] = -contentHeight
                    steps[Qt.Key_End] = contentHeight
                    if (steps[key] === undefined)
                        return false
                    contentY = Math.max(0, Math.min(contentHeight - height, contentY + steps[key]))
                    return true
                }

                Text {
                    id: messageText
                    objectName: "dialogMessage"
                    width: messageArea.contentWidth
                    font: theme.default_font
                    color: theme.default_text_color
                    // At words where it can; a word longer than the line breaks inside.
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    textFormat: dialogWindow.plainText ? Text.PlainText : Text.AutoText
                    onLinkActivated: (link) => Qt.openUrlExternally(link)

                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.NoButton
                        cursorShape: messageText.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                    }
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
