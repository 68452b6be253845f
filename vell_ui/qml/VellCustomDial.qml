import QtQuick
import QtQuick.Controls.Basic

// A small round pan knob from -1 (left) to 1 (right) with a notch at the top
// for the centre, snapping to the centre.
Dial {
    id: control

    property real zeroMark: 0
    property bool showZeroMark: true
    property real snapTolerance: 0.05
    property bool ctrlPressed: false

    readonly property real knobDiameter: Math.max(10, Math.min(width, height))

    width: 25
    height: 25
    from: -1
    to: 1
    value: 0.0
    inputMode: Dial.Horizontal

    onMoved: {
        if (showZeroMark && Math.abs(value - zeroMark) / (to - from) < snapTolerance)
            value = zeroMark
    }

    background: Item {
        implicitWidth: 25
        implicitHeight: 25

        Rectangle {
            id: knob
            objectName: "dialKnob"
            anchors.centerIn: parent
            width: control.knobDiameter
            height: width
            radius: width / 2
            color: (control.pressed || control.hovered) ? Qt.lighter("#69696a", 1.3) : "#69696a"
            opacity: control.enabled ? 1 : 0.3

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "blue"
                visible: control.ctrlPressed
            }
        }
        Rectangle {
            objectName: "dialNotch"
            z: -50
            width: 3
            height: knob.height
            radius: 1
            color: "lime"
            x: knob.x + (knob.width - width) / 2
            y: knob.y - dialHandle.height / 2
            visible: control.showZeroMark
        }
    }

    handle: Rectangle {
        id: dialHandle
        objectName: "dialHandle"
        width: 2
        height: Math.min(control.width, control.height) / 4
        color: "#2d2d2d"
        antialiasing: true
        x: control.background.x + control.background.width / 2 - width / 2
        y: control.background.y + control.background.height / 2 - height
        transform: [
            Translate {
                y: -(control.knobDiameter / 2 - dialHandle.height)
            },
            Rotation {
                angle: control.angle
                origin.x: dialHandle.width / 2
                origin.y: dialHandle.height
            }
        ]
    }

    Text {
        id: leftLetter
        text: "L"
        color: "white"
        font.pixelSize: 7
        x: 0
        y: control.height - height / 2
    }
    Text {
        text: "R"
        color: "white"
        font.pixelSize: 7
        x: control.width - leftLetter.width
        y: control.height - height / 2
    }
}
