import QtQuick
import com.brindlewick.vell_ui

// A round status lamp: sky blue while learning, else the theme's on or off colour.
Rectangle {
    id: lamp

    VellTheme { id: theme }

    property bool value: false
    property int size: 16
    property bool learning: false

    width: size
    height: size
    radius: size / 2
    color: learning ? "#87CEEB" : (value ? theme.on_indicator_color : theme.off_indicator_color)
}
