import QtQuick
import QtQuick.Controls.Basic
import com.brindlewick.vell_ui

// A label over a framed list of file names.
Item {
    id: root

    VellTheme { id: vellTheme }

    property alias text: label.text
    property alias value: fileList.model
    property alias model: fileList.model
    property alias theme: vellTheme
    property int fontSize: 16

    implicitHeight: label.implicitHeight + fileList.implicitHeight
    implicitWidth: label.implicitWidth + fileList.implicitWidth

    Label {
        id: label
        objectName: "controlLabel"
        width: parent.width
        text: ""
        color: vellTheme.default_text_color
        font.pixelSize: root.fontSize
    }
    Rectangle {
        objectName: "fileFrame"
        anchors.top: label.bottom
        anchors.topMargin: 5
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: vellTheme.light_background_color
        border.width: 2
        border.color: vellTheme.light_border_color
        radius: 2

        ListView {
            id: fileList
            objectName: "fileList"
            anchors.fill: parent
            anchors.margins: 2
            clip: true

            ScrollBar.vertical: CustomScrollBar {
                policy: ScrollBar.AsNeeded
            }

            delegate: Text {
                text: modelData
                textFormat: Text.PlainText
                padding: 5
                font.pixelSize: 14
                color: vellTheme.default_text_color
            }
        }
    }
}
