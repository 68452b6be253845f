import QtQuick

// The module's palette and fonts. Every document declares its own instance
// (VellTheme { id: theme }); all properties are read-only, so every instance
// holds the same constant values.
QtObject {
    // Text colours
    readonly property color default_text_color: Qt.rgba(164 / 255, 164 / 255, 164 / 255, 1)
    readonly property color dim_text_color: Qt.darker(default_text_color, 1.3)
    readonly property color default_text_header_color: Qt.rgba(128 / 255, 128 / 255, 128 / 255, 1)
    readonly property color light_text_color: Qt.rgba(232 / 255, 232 / 255, 232 / 255, 1)
    readonly property color tab_selected_text_color: "white"
    readonly property color hyperlink_text_color: Qt.rgba(0, 168 / 255, 228 / 255, 1)

    // Fonts
    readonly property font default_font: Qt.font({ pixelSize: 14 })
    readonly property font small_font: Qt.font({ pixelSize: 11 })
    readonly property font heavy_label: Qt.font({ pixelSize: 14, bold: true })
    readonly property font default_mobile_font: Qt.font({ pixelSize: 19 })
    readonly property font heavy_mobile_font: Qt.font({ pixelSize: 19, bold: true })
    readonly property font mobile_label_font: Qt.font({ pixelSize: 25 })

    // Background colours
    readonly property color default_bg_color: Qt.lighter(Qt.rgba(40 / 255, 40 / 255, 40 / 255, 1), 0.8)
    readonly property color default_bg_color_popup: Qt.lighter(default_bg_color, 1.2)
    readonly property color lighter_bg_color_popup: Qt.lighter(default_bg_color_popup, 1.2)
    readonly property color default_bg_unselected_color: Qt.darker(default_bg_color, 1.3)
    readonly property color default_bg_hover_color: Qt.lighter(default_bg_color, 1.3)
    readonly property color light_background_color: Qt.rgba(27 / 255, 27 / 255, 27 / 255, 1)
    readonly property color dark_background_color: Qt.darker(default_bg_color, 1.2)
    readonly property color lighter_background_color: Qt.lighter(default_bg_color, 1.1)
    readonly property color high_vis_popup_unselected: Qt.rgba(102 / 255, 102 / 255, 102 / 255, 1)
    readonly property color high_vis_popup_selected: Qt.lighter(high_vis_popup_unselected, 1.2)
    readonly property color high_vis_blue_background: hyperlink_text_color

    // Border colours
    readonly property color light_border_color: Qt.rgba(60 / 255, 60 / 255, 60 / 255, 1)

    // Selection colours
    readonly property color default_selected_color: Qt.rgba(54 / 255, 54 / 255, 54 / 255, 1)
    readonly property color default_selected_color_intense: Qt.lighter(Qt.rgba(38 / 255, 165 / 255, 222 / 255, 1), 0.4)
    readonly property color default_selected_color_intense_opaque: Qt.rgba(38 / 255, 165 / 255, 222 / 255, 1)

    // Bevel colours and width
    readonly property color bevel_dark_color: Qt.rgba(25 / 255, 25 / 255, 25 / 255, 1)
    readonly property color bevel_light_color: Qt.rgba(60 / 255, 60 / 255, 60 / 255, 1)
    readonly property int bevel_width: 1

    // Control colours
    readonly property color checkbox_color: Qt.rgba(30 / 255, 124 / 255, 70 / 255, 1)

    // Indicator colours
    readonly property color on_indicator_color: "lawngreen"
    readonly property color off_indicator_color: "dimgray"

    // Flow-control colours
    readonly property color flowControlDefaultColor: "#333"
    readonly property color fermataColor: "#6e3493"
    readonly property color repeatColor: "#DAA520"
    readonly property color vampColor: "#00BFFF"
    readonly property color transposeColor: "#e9e900"
    readonly property color clickColor: "#00ab92"
    readonly property color caesuraColor: "#DC143C"
}
