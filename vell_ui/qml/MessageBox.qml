import QtQuick

// A plain text message item, shown in a window of its own.
Item {
    id: root

    property alias text: messageText.text

    signal close()

    width: 500
    height: 500

    Column {
        anchors.fill: parent

        Text {
            id: messageText
            objectName: "messageText"
            width: parent.width
            text: ""
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            verticalAlignment: Text.AlignTop
        }
    }
}
