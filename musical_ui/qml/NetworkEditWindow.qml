import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import com.brindlewick.vell_ui

// The editor of one OSC network destination. The OSC Manager fills it before
// each opening; OK hands the fields back through createRequest or changeRequest.
Window {
    id: root

    VellTheme { id: theme }

    property bool isEdit: false
    property alias networkName: nameField.text
    property alias ipAddress: addressField.text
    property string mode: "udp"
    property int port: 5501
    property string networkId: ""

    signal createRequest(string ip, int port, string mode, string name)
    signal changeRequest(string ip, int port, string mode, string networkName, string networkId)

    // The port as QML reads a text as an int: blanks ignored, fraction cut, not a number 0.
    function portValue() {
        return Number(portField.text) | 0
    }

    function accept() {
        if (!root.visible)
            return
        var portNumber = portValue()
        if (root.isEdit)
            root.changeRequest(addressField.text, portNumber, root.mode, nameField.text, root.networkId)
        else
            root.createRequest(addressField.text, portNumber, root.mode, nameField.text)
        root.close()
    }

    title: isEdit ? "Edit Network Destination" : "Create Network Destination"
    visible: false
    modality: Qt.ApplicationModal
    flags: Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    color: theme.default_bg_color

    FixedWindowSize {
        window: root
        width: content.implicitWidth + 2 * 16
        height: content.implicitHeight + 2 * 16
    }

    onVisibleChanged: {
        if (visible) {
            portField.text = root.port.toString()
            nameField.forceActiveFocus()
        }
    }

    ColumnLayout {
        id: content
        objectName: "networkEditContent"
        x: 16
        y: 16
        spacing: 16

        Keys.onReturnPressed: root.accept()
        Keys.onEnterPressed: root.accept()
        Keys.onEscapePressed: root.close()

        RowLayout {
            spacing: 16
            Text {
                Layout.preferredWidth: 170
                text: "Display Name"
                font: theme.default_font
                color: theme.default_text_color
            }
            RecessedTextInput {
                id: nameField
                objectName: "nameField"
                Layout.preferredWidth: 200
                text: "Network"
            }
        }
        RowLayout {
            spacing: 16
            Text {
                Layout.preferredWidth: 170
                text: "Destination IP Address"
                font: theme.default_font
                color: theme.default_text_color
            }
            RecessedTextInput {
                id: addressField
                objectName: "addressField"
                Layout.preferredWidth: 125
                text: "127.0.0.1"
            }
        }
        RowLayout {
            spacing: 16
            Text {
                Layout.preferredWidth: 170
                text: "Port"
                font: theme.default_font
                color: theme.default_text_color
            }
            RecessedTextInput {
                id: portField
                objectName: "portField"
                Layout.preferredWidth: 60
                text: root.port.toString()
            }
        }
        RowLayout {
            spacing: 16
            Text {
                Layout.preferredWidth: 170
                text: "Mode"
                font: theme.default_font
                color: theme.default_text_color
            }
            CustomComboBox {
                objectName: "modeBox"
                Layout.preferredWidth: 100
                textRole: "text"
                valueRole: "value"
                model: ListModel {
                    ListElement { text: "UDP"; value: "udp" }
                }
                onEnterPressed: root.accept()
            }
        }
        StandardEditButtons {
            objectName: "editButtons"
            Layout.alignment: Qt.AlignRight
            onCancelClicked: root.close()
            onOkayClicked: root.accept()
        }
    }
}
