import QtQuick
import QtQuick.Controls.Basic

// A check box with a hand-drawn 22-pixel box and tick and a coloured label.
CheckBox {
    id: control

    VellTheme { id: theme }

    property string checkboxTextStr: ""
    property string checkboxTextColor: theme.default_text_color.toString()

    text: "<font color='" + checkboxTextColor + "'>" + checkboxTextStr + "</font>"
    font: theme.default_font

    indicator: Item {
        implicitWidth: 22
        implicitHeight: 22
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2

        Rectangle {
            id: box
            objectName: "checkboxBox"
            width: 22
            height: 22
            radius: 3
            color: control.checked ? "steelblue" : "white"
            border.width: 2
            border.color: control.activeFocus ? "steelblue" : "transparent"
        }
        Canvas {
            id: tick
            objectName: "checkboxTick"
            anchors.fill: box
            visible: control.checked
            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                ctx.lineWidth = 2
                ctx.strokeStyle = "white"
                ctx.beginPath()
                ctx.moveTo(0.2 * width, 0.5 * height)
                ctx.lineTo(0.4 * width, 0.7 * height)
                ctx.lineTo(0.8 * width, 0.3 * height)
                ctx.stroke()
            }
        }
    }

    contentItem: Text {
        objectName: "checkboxLabel"
        text: control.text
        font: control.font
        textFormat: Text.RichText
        verticalAlignment: Text.AlignVCenter
        leftPadding: control.indicator.width + control.spacing
    }

    onCheckedChanged: tick.requestPaint()

    FocusHighlight {
        anchors.fill: parent
        z: -10000
        visible: control.activeFocus
    }
}
