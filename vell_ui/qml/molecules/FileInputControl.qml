import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import com.brindlewick.vell_ui

// A path field that cannot be typed into and a "Choose" button that picks a
// file.
Item {
    id: root

    VellTheme { id: vellTheme }

    property alias text: label.text
    property alias value: input.text
    property alias theme: vellTheme
    property alias field: input.field
    property alias button: chooseButton
    property alias nameFilters: fileDialog.nameFilters
    property url fileUrl: Qt.resolvedUrl(".")
    property int spacing: 10
    property int fontSize: 16

    // The file's URL is kept; the field shows its encoded text without the
    // scheme (a space stays "%20").
    function acceptFile(selected) {
        fileUrl = selected
        value = encodeURI(decodeURI(selected.toString())).replace("file://", "")
        root.textChanged()
    }

    implicitHeight: label.implicitHeight + spacing + input.implicitHeight
    implicitWidth: label.implicitWidth + input.implicitWidth

    Label {
        id: label
        objectName: "controlLabel"
        text: qsTr("Label")
        visible: false
        width: 0
        height: 0
        color: vellTheme.default_text_color
        font.pixelSize: root.fontSize
    }
    RecessedTextInput {
        id: input
        objectName: "controlField"
        editable: false
        anchors.top: parent.top
        anchors.topMargin: root.spacing
        anchors.left: parent.left
        anchors.right: chooseButton.left
        anchors.rightMargin: root.spacing
    }
    FlatButton {
        id: chooseButton
        objectName: "chooseButton"
        anchors.right: parent.right
        anchors.top: input.top
        anchors.bottom: input.bottom
        width: 60
        text: qsTr("Choose")
        onClicked: fileDialog.open()
        Keys.onReturnPressed: (event) => {
            chooseButton.clicked()
            event.accepted = true
        }
    }
    FileDialog {
        id: fileDialog
        objectName: "fileDialog"
        modality: Qt.WindowModal
        onAccepted: {
            root.acceptFile(selectedFile)
            close()
        }
    }
}
