import QtQuick
import QtQuick.Controls.Basic

// The module's tool tip. Hosts set text, delay and visible.
ToolTip {
    id: tip

    property VellTheme theme: VellTheme {}

    text: ""
    contentItem: Text {
        text: tip.text
        // Tool tips show names that come from outside: never markup.
        textFormat: Text.PlainText
        font: tip.theme.default_font
        color: tip.theme.light_text_color
    }
    background: Rectangle {
        color: tip.theme.lighter_bg_color_popup
        border.color: tip.theme.light_border_color
    }
}
