import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import com.brindlewick.vell_ui

// A label over a text field and a "Choose" button that picks a folder.
Item {
    id: root

    VellTheme { id: vellTheme }

    property alias text: label.text
    property alias value: input.text
    property alias theme: vellTheme
    property alias field: input.field
    property alias button: chooseButton
    property int spacing: 10
    property int fontSize: 16

    // The folder's local path: percent escapes decoded, the scheme removed.
    function acceptFolder(folderUrl) {
        value = decodeURI(folderUrl.toString()).replace("file://", "")
        root.textChanged()
    }

    implicitHeight: label.implicitHeight + spacing + input.implicitHeight
    implicitWidth: label.implicitWidth + input.implicitWidth

    Label {
        id: label
        objectName: "controlLabel"
        width: parent.width
        text: qsTr("Label")
        color: vellTheme.default_text_color
        font.pixelSize: root.fontSize
    }
    RecessedTextInput {
        id: input
        objectName: "controlField"
        anchors.top: label.bottom
        anchors.topMargin: root.spacing
        anchors.left: parent.left
        anchors.right: chooseButton.left
        anchors.rightMargin: root.spacing
        onTextEdited: root.textChanged()
    }
    FlatButton {
        id: chooseButton
        objectName: "chooseButton"
        anchors.right: parent.right
        anchors.top: input.top
        anchors.bottom: input.bottom
        width: 80
        text: qsTr("Choose")
        onClicked: folderDialog.open()
        Keys.onReturnPressed: (event) => {
            chooseButton.clicked()
            event.accepted = true
        }
    }
    FolderDialog {
        id: folderDialog
        objectName: "folderDialog"
        modality: Qt.WindowModal
        onAccepted: {
            root.acceptFolder(selectedFolder)
            close()
        }
    }
}
