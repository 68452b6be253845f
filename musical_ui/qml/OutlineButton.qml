import QtQuick
import com.brindlewick.vell_ui

// A small toggle that shows on or off by colour. It does not toggle itself: a
// click only emits clicked(), and whoever places it sets checked.
Rectangle {
    id: control

    property string text: "M"
    property bool makeSquare: true
    property int textPadding: 2
    property bool checked: false
    property string toolTipText: ""
    property color uncheckedColor: "#333333"
    property color controlColor: "#26a5de"
    property color activeColor: enabled && checked ? controlColor : uncheckedColor
    property color activeFillColor: !enabled ? "#333333" : (checked ? checkedFillColor : uncheckedFillColor)
    property color uncheckedFillColor: theme.default_bg_color
    property color checkedFillColor: Qt.darker(controlColor, 4)
    property color activeFontColor: !enabled ? "dimgray" : (checked ? checkedFontColor : uncheckedFontColor)
    property color checkedFontColor: activeColor
    property color uncheckedFontColor: "gray"
    property bool hovered: false

    signal clicked()

    readonly property bool showHover: hovered && enabled

    width: (makeSquare ? Math.max(label.implicitHeight, label.implicitWidth) : label.implicitWidth) + 2 * textPadding
    height: makeSquare ? width : label.implicitHeight + 2 * textPadding
    radius: 4
    antialiasing: true
    border.width: 1
    border.color: showHover ? Qt.lighter(activeColor, 1.5) : activeColor
    color: showHover ? Qt.lighter(activeFillColor, 1.25) : activeFillColor

    Text {
        id: label
        objectName: "outlineButtonLabel"
        anchors.fill: parent
        text: control.text
        font: theme.default_font
        color: control.showHover ? Qt.lighter(control.activeFontColor, 1.5) : control.activeFontColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        enabled: control.enabled
        onEntered: control.hovered = true
        onExited: control.hovered = false
        onClicked: control.clicked()
    }

    VellToolTip {
        objectName: "outlineButtonToolTip"
        text: control.toolTipText
        delay: 500
        visible: control.hovered && control.toolTipText !== ""
    }
}
