import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import QtQuick.Dialogs
import com.brindlewick.vell_ui

// The OSC Manager: incoming OSC on or off, the listening port, the QLab patch
// export and the show's network destinations. Changes stay here until OK.
Window {
    id: root

    VellTheme { id: theme }

    property alias oscListenPortString: portField.text
    property alias oscEnabled: allowCheckbox.checked
    property alias networkModel: networkList.model
    property int rowHeight: 35
    property alias networkEditor: editor
    property alias exportDialog: folderDialog

    signal okay()
    signal exportQLab(string exportFolder)
    signal createNetwork(string ip, int port, string mode, string name)
    signal editNetwork(int index, string ip, int port, string mode, string name, string networkId)

    function openNewNetwork() {
        editor.networkName = "New Network Destination"
        editor.ipAddress = "127.0.0.1"
        editor.port = 8000
        editor.mode = "udp"
        editor.networkId = ""
        editor.isEdit = false
        editor.show()
    }

    function openEditNetwork() {
        var row = networkList.currentIndex
        if (row < 0 || !networkList.model)
            return
        var model = networkList.model
        editor.ipAddress = model.dataStr(row, "ipAddress")
        editor.port = model.dataStr(row, "port")
        editor.mode = model.dataStr(row, "mode")
        editor.networkName = model.dataStr(row, "name")
        editor.networkId = model.dataStr(row, "networkId")
        editor.isEdit = true
        editor.show()
    }

    function deleteNetwork() {
        if (networkList.currentIndex >= 0 && networkList.model)
            networkList.model.removeRows(networkList.currentIndex, 1)
    }

    title: "OSC Manager"
    visible: false
    modality: Qt.ApplicationModal
    flags: Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    color: theme.default_bg_color

    FixedWindowSize {
        window: root
        width: 550
        height: content.implicitHeight + 2 * 16
    }

    onVisibleChanged: if (visible) content.forceActiveFocus()

    ColumnLayout {
        id: content
        objectName: "oscManagerContent"
        x: 16
        y: 16
        width: root.width - 2 * 16
        spacing: 8
        focus: true

        Keys.onReturnPressed: root.okay()
        Keys.onEnterPressed: root.okay()
        Keys.onEscapePressed: root.close()

        Text {
            text: "Application OSC Settings"
            font: theme.heavy_label
            color: theme.light_text_color
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: settingsColumn.implicitHeight + 2 * 16
            color: Qt.lighter(theme.default_bg_color, 1.25)

            ColumnLayout {
                id: settingsColumn
                x: 16
                y: 16
                width: parent.width - 2 * 16
                spacing: 15

                RowLayout {
                    spacing: 10
                    Layout.preferredHeight: root.rowHeight
                    CustomCheckbox {
                        id: allowCheckbox
                        objectName: "allowOscCheckbox"
                        checkboxTextStr: "Allow incoming OSC connections"
                    }
                }
                RowLayout {
                    spacing: 10
                    Layout.preferredHeight: root.rowHeight
                    Text {
                        text: "OSC Listening Port:"
                        font: theme.default_font
                        color: theme.default_text_color
                    }
                    RecessedTextInput {
                        id: portField
                        objectName: "listenPortField"
                        Layout.preferredWidth: 75
                        backgroundColor: theme.light_background_color
                        text: ""
                    }
                    Text {
                        text: "(UDP)"
                        font: theme.default_font
                        color: theme.default_text_color
                    }
                }
                RowLayout {
                    spacing: 10
                    Layout.preferredHeight: root.rowHeight
                    Text {
                        text: "Export QLab OSC Patch File"
                        font: theme.default_font
                        color: theme.default_text_color
                    }
                    FlatButton {
                        objectName: "exportButton"
                        text: "Export"
                        onClicked: folderDialog.open()
                    }
                }
            }
        }

        Text {
            text: "Network Paths"
            font: theme.heavy_label
            color: theme.light_text_color
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: networkColumn.implicitHeight + 2 * 16
            color: Qt.lighter(theme.default_bg_color, 1.25)
            clip: true

            ColumnLayout {
                id: networkColumn
                x: 16
                y: 16
                width: parent.width - 2 * 16
                spacing: 15

                CustomTwoColumnListView {
                    id: networkList
                    objectName: "networkList"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 200
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 10
                    FlatButton {
                        objectName: "newNetworkButton"
                        text: "New Network"
                        onClicked: root.openNewNetwork()
                    }
                    FlatButton {
                        objectName: "editNetworkButton"
                        text: "Edit"
                        enabled: networkList.currentIndex >= 0
                        onClicked: root.openEditNetwork()
                    }
                    FlatButton {
                        objectName: "deleteNetworkButton"
                        text: "Delete"
                        enabled: networkList.currentIndex >= 0
                        onClicked: root.deleteNetwork()
                    }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 10
            FlatButton {
                objectName: "oscCancelButton"
                text: "Cancel"
                onClicked: root.close()
            }
            FlatButton {
                objectName: "oscOkButton"
                text: "OK"
                isDefault: true
                onClicked: root.okay()
            }
        }
    }

    NetworkEditWindow {
        id: editor
        objectName: "networkEditWindow"
        onCreateRequest: (ip, port, mode, name) => root.createNetwork(ip, port, mode, name)
        onChangeRequest: (ip, port, mode, networkName, networkId) =>
                         root.editNetwork(networkList.currentIndex, ip, port, mode, networkName, networkId)
    }

    FolderDialog {
        id: folderDialog
        objectName: "exportFolderDialog"
        title: "Export QLab OSC Patch File"
        onAccepted: root.exportQLab(folderDialog.selectedFolder.toString())
    }
}
