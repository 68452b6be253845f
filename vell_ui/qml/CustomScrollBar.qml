import QtQuick
import QtQuick.Controls.Basic

// The vertical scroll bar of the lists: always shown, a 20-pixel track and a
// bevelled thumb.
ScrollBar {
    id: control

    VellTheme { id: theme }

    policy: ScrollBar.AlwaysOn

    background: Rectangle {
        objectName: "scrollTrack"
        implicitWidth: 20
        implicitHeight: control.parent ? control.parent.height : 0
        color: Qt.lighter(theme.default_bg_color, 0.7)
    }

    contentItem: Rectangle {
        objectName: "scrollThumb"
        color: control.hovered ? theme.default_selected_color : theme.lighter_bg_color_popup

        BasicBevel {}
    }
}
