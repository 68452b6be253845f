import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import com.brindlewick.vell_ui

// The editor of one OSC network destination. The OSC Manager fills it before
// each opening; OK hands the fields back through createRequest or changeRequest,
// once the address is an IPv4 or IPv6 address and the port one from 1 to 65535:
// a cue sent anywhere else never arrives. Until then the reason stands beside
// the field and the editor stays open with what was typed.
Window {
    id: root

    VellTheme { id: theme }

    property bool isEdit: false
    property alias networkName: nameField.text
    property alias ipAddress: addressField.text
    property string mode: "udp"
    property int port: 5501
    property string networkId: ""
    // The reasons beside the fields have their room from the start: the editor
    // does not change size when one appears.
    readonly property int reasonWidth: 170
    readonly property color reasonColor: "#FF5757"

    signal createRequest(string ip, int port, string mode, string name)
    signal changeRequest(string ip, int port, string mode, string networkName, string networkId)

    // The port as QML reads a text as an int: blanks ignored, fraction cut.
    function portValue() {
        return Number(portField.text) | 0
    }
    // Read before the cut to an int, which would wrap 4294975296 round to 8000.
    function isPort(text) {
        var number = Math.trunc(Number(text))
        return text.trim() !== "" && number >= 1 && number <= 65535
    }
    // Four decimal numbers from 0 to 255, without leading zeros.
    function isIpv4(text) {
        return /^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}$/.test(text)
    }
    // Eight groups of one to four hex digits, "::" once for a run of zero groups, an
    // IPv4 address in place of the last two, and a zone ("%eth0") after it all.
    function isIpv6(text) {
        var zone = text.indexOf("%")
        if (zone >= 0) {
            if (!/^[A-Za-z0-9_.\-]+$/.test(text.substring(zone + 1)))
                return false
            text = text.substring(0, zone)
        }
        var halves = text.split("::")
        if (halves.length > 2)
            return false
        var head = halves[0] === "" ? [] : halves[0].split(":")
        var tail = halves.length === 2 && halves[1] !== "" ? halves[1].split(":") : []
        var groups = head.concat(tail)
        var count = 0
        for (var i = 0; i < groups.length; ++i) {
            var last = i === groups.length - 1 && (halves.length === 1 || tail.length > 0)
            if (last && groups[i].indexOf(".") >= 0) {
                if (!isIpv4(groups[i]))
                    return false
                count += 2
            } else if (/^[0-9A-Fa-f]{1,4}$/.test(groups[i])) {
                count += 1
            } else {
                return false
            }
        }
        return halves.length === 2 ? count < 8 : count === 8
    }
    function isIpAddress(text) {
        return isIpv4(text) || isIpv6(text)
    }

    function accept() {
        if (!root.visible)
            return
        var address = addressField.text.trim()
        addressReason.text = isIpAddress(address) ? "" : "Not an IPv4 or IPv6 address"
        portReason.text = isPort(portField.text) ? "" : "Not a port from 1 to 65535"
        if (addressReason.text !== "" || portReason.text !== "")
            return
        var portNumber = portValue()
        if (root.isEdit)
            root.changeRequest(address, portNumber, root.mode, nameField.text, root.networkId)
        else
            root.createRequest(address, portNumber, root.mode, nameField.text)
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
            addressReason.text = ""
            portReason.text = ""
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
                onTextEdited: addressReason.text = ""
            }
            Text {
                id: addressReason
                objectName: "addressReason"
                Layout.preferredWidth: root.reasonWidth
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: theme.small_font
                color: root.reasonColor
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
                onTextEdited: portReason.text = ""
            }
            Text {
                id: portReason
                objectName: "portReason"
                Layout.preferredWidth: root.reasonWidth
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: theme.small_font
                color: root.reasonColor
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
