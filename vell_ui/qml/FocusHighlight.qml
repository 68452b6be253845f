import QtQuick

// The blue tint a control shows while it has the keyboard focus. The host
// fills the control with it and binds its visibility to the active focus.
Item {
    VellTheme { id: theme }

    Rectangle {
        anchors.fill: parent
        color: theme.default_selected_color_intense
        border.color: "transparent"
        border.width: 1
        opacity: 0.7
    }
}
