import QtQuick

// A plain white text box with black text; Return adds a line break and the
// edit ends when the box loses the focus.
Rectangle {
    id: root

    property alias text: editor.text
    property alias editable: editor.enabled
    property alias horizontalAlignment: editor.horizontalAlignment

    signal editingFinished()

    color: "white"
    height: 25

    TextEdit {
        id: editor
        objectName: "textEditor"
        anchors.fill: parent
        anchors.leftMargin: 15
        anchors.rightMargin: 15
        color: "black"
        verticalAlignment: TextEdit.AlignVCenter
        selectByMouse: true
        onEditingFinished: root.editingFinished()
    }
}
