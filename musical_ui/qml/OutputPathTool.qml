import QtQuick
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The dialog of one output path: its name and the device it uses on this
// machine. OK sends a create or change request (by isEdit) and closes.
EditTool {
    id: tool
    objectName: "outputPathTool"

    property alias pathName: nameInput.text
    property alias pathDevice: deviceInput.currentValue
    property alias pathDeviceIndex: deviceInput.currentIndex
    property var deviceList: ["Speaker 1", "Speaker 2"]

    signal changePathRequest(string pathName, string pathDevice)
    signal createPathRequest(string pathName, string pathDevice)
    signal pathToolClosing()

    function selectDevice(pathDevice) {
        var found = deviceInput.indexOfValue(pathDevice)
        if (found >= 0)
            deviceInput.currentIndex = found
    }
    function accept() {
        if (tool.isEdit)
            tool.changePathRequest(nameInput.text, deviceInput.currentValue)
        else
            tool.createPathRequest(nameInput.text, deviceInput.currentValue)
        tool.close()
    }

    title: isEdit ? qsTr("Edit Output Path") : qsTr("Create Output Path")
    fixedWidth: 250
    fixedHeight: 250
    flags: Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    modality: Qt.ApplicationModal

    onClosing: tool.pathToolClosing()
    // The name is typed first, each time the dialog opens.
    onVisibleChanged: if (visible) nameInput.forceActiveFocus()

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        Keys.onEscapePressed: tool.close()
        Keys.onReturnPressed: tool.accept()
        Keys.onEnterPressed: tool.accept()

        Text {
            text: "Output Path Name"
            font: tool.theme.default_font
            color: tool.theme.default_text_color
        }
        RecessedTextInput {
            id: nameInput
            objectName: "pathNameInput"
            Layout.preferredWidth: tool.width - 20
            Component.onCompleted: forceActiveFocus()
        }
        Text {
            text: "Output Device"
            font: tool.theme.default_font
            color: tool.theme.default_text_color
        }
        CustomComboBox {
            id: deviceInput
            objectName: "pathDeviceInput"
            Layout.preferredWidth: tool.width - 20
            model: tool.deviceList
        }
        Item { Layout.fillHeight: true }
        StandardEditButtons {
            objectName: "pathToolButtons"
            Layout.fillWidth: true
            onOkayClicked: tool.accept()
            onCancelClicked: tool.close()
        }
    }
}
