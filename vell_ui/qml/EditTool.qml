import QtQuick
import QtQuick.Window

// The window every edit tool derives from. Its controller creates it hidden,
// fills it, writes isEdit and eventId, and shows it by setting visible. The
// size the tool asks for (fixedWidth, fixedHeight, which each tool binds to its
// content) is its fixed size; it is set again when the content fills after the
// window is shown.
Window {
    id: editTool

    property bool isEdit: false
    property string eventId: ""
    property alias theme: toolTheme
    property int fixedWidth: 360
    property int fixedHeight: 300

    signal inBarChanged()
    signal inBeatChanged()
    signal windowClosing()

    title: "Edit Tool"
    visible: false
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    color: toolTheme.default_bg_color

    VellTheme { id: toolTheme }

    FixedWindowSize {
        window: editTool
        width: editTool.fixedWidth
        height: editTool.fixedHeight
    }

    Rectangle {
        objectName: "editToolBackground"
        anchors.fill: parent
        color: toolTheme.default_bg_color
    }

    onClosing: editTool.windowClosing()
}
