import QtQuick
import QtQuick.Controls

// What any Qt Quick program of the kind pays before its first frame: a window
// with a tool bar and a title, in the Controls module's Basic style.
ApplicationWindow {
    property string songTitle: "Bare Window"
    width: 1280; height: 800; visible: true; title: songTitle
    header: ToolBar {
        Row {
            ToolButton { text: "Play" }
            ToolButton { text: "Stop" }
            Label { text: songTitle; anchors.verticalCenter: parent.verticalCenter }
        }
    }
}
