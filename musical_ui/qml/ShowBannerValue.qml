import QtQuick
import QtQuick.Layouts

// One label-and-value cell of the status banner.
Item {
    id: root
    property int spaceAroundText: 0
    property color labelColor: "#959595"
    property color backgroundColor: "transparent"
    property color valueColor: "white"
    property int labelFontSize: 12
    property real barBackgroundOpacity: 1.0
    property alias labelText: label.text
    property alias valueText: value.text

    implicitHeight: row.implicitHeight + 2 * spaceAroundText
    implicitWidth: row.implicitWidth + 4 * spaceAroundText

    Rectangle {
        objectName: "cellBackground"
        anchors.fill: parent
        radius: 3
        opacity: root.barBackgroundOpacity
        color: (label.text !== "" || value.text !== "") ? root.backgroundColor : "transparent"
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.topMargin: root.spaceAroundText
        anchors.bottomMargin: root.spaceAroundText
        anchors.leftMargin: 2 * root.spaceAroundText
        anchors.rightMargin: 2 * root.spaceAroundText
        spacing: 4

        Text {
            id: label
            text: ""
            textFormat: Text.PlainText
            color: root.labelColor
            font.pixelSize: root.labelFontSize
        }
        Text {
            id: value
            objectName: "cellValue"
            text: ""
            textFormat: Text.PlainText
            visible: text !== ""
            color: root.valueColor
            font.pixelSize: root.labelFontSize
        }
        Item { Layout.fillWidth: true }
    }
}
