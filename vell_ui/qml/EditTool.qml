import QtQuick
import QtQuick.Window

// The window every edit tool derives from. Its controller creates it hidden,
// fills it, writes isEdit and eventId, and shows it by setting visible. The
// size it has once completed becomes its fixed size.
Window {
    id: editTool

    property bool isEdit: false
    property string eventId: ""
    property alias theme: toolTheme

    signal inBarChanged()
    signal inBeatChanged()
    signal windowClosing()

    title: "Edit Tool"
    width: 360
    height: 300
    visible: false
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    color: toolTheme.default_bg_color

    VellTheme { id: toolTheme }

    Rectangle {
        objectName: "editToolBackground"
        anchors.fill: parent
        color: toolTheme.default_bg_color
    }

    onClosing: editTool.windowClosing()

    Component.onCompleted: {
        minimumWidth = width
        maximumWidth = width
        minimumHeight = height
        maximumHeight = height
    }
}
