import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects

// A flat rounded progress bar whose fill carries a light tip at its leading
// edge; the tip's shading sweeps once after every change of the value.
ProgressBar {
    id: control

    property color fillColor: "#26a5de"
    property color backgroundColor: "#525252"
    property int boxRadius: 3
    property int barHeight: 12

    onValueChanged: tipSweep.restart()

    background: Rectangle {
        implicitHeight: control.barHeight
        color: control.backgroundColor
        radius: control.boxRadius
    }

    contentItem: Item {
        id: content
        implicitHeight: control.barHeight
        clip: true

        Rectangle {
            id: fill
            objectName: "progressFill"
            width: control.visualPosition * content.width
            height: content.height
            radius: control.boxRadius
            color: control.fillColor
            clip: true
        }

        Rectangle {
            id: tip
            objectName: "progressTip"
            readonly property real filledWidth: control.visualPosition * control.width
            readonly property real unfilledWidth: control.width - filledWidth

            x: fill.width - width
            width: 64 * control.visualPosition > control.boxRadius ? 64 * control.visualPosition : 0
            height: content.height
            clip: true
            color: control.fillColor
            radius: (filledWidth <= control.boxRadius || unfilledWidth <= control.boxRadius) ? control.boxRadius : 0

            LinearGradient {
                anchors.fill: parent
                start: Qt.point(0, 0)
                end: Qt.point(tip.width, 0)
                gradient: Gradient {
                    GradientStop { position: 0.0; color: control.fillColor }
                    GradientStop { id: movingStop; objectName: "movingStop"; position: 0.0; color: control.fillColor }
                    GradientStop { position: 1.0; color: Qt.lighter(control.fillColor, 1.6) }
                }
            }

            NumberAnimation {
                id: tipSweep
                target: movingStop
                property: "position"
                from: 0.0
                to: tip.width > 0 ? (tip.width - 1) / tip.width : 0.0
                duration: 1000
                running: true
            }
        }
    }
}
