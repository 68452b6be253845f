import QtQuick
import QtQuick.Layouts
import com.brindlewick.vell_ui

// A level meter of lit segments shaded from dark to light green, with the
// level in decibels beside it. The lit fraction is the level's position on the
// module's volume scale: e to the power of a twenty-fifth of the level in dB.
Item {
    id: meter

    property real value: 0.0
    property int segments: 8
    property color startColor: "green"
    property color endColor: "lightgreen"
    property color darkSegmentColor: "#444"
    property int segmentHeight: 8
    property int spacing: Math.max(Math.ceil(segmentHeight * 0.10), Math.ceil(bar.width / segments * 0.05))
    property int radius: Math.ceil(segmentHeight * 0.10)
    property bool enableInnerGlow: true

    readonly property real levelDb: value > 0 ? 20 * Math.log10(value) : -Infinity
    readonly property real fillFraction: value > 0 ? Math.exp(levelDb / 25) : 0

    function interpolateColor(startColor, endColor, progress) {
        var from = Qt.color(startColor)
        var to = Qt.color(endColor)
        return Qt.rgba(from.r + (to.r - from.r) * progress,
                       from.g + (to.g - from.g) * progress,
                       from.b + (to.b - from.b) * progress,
                       from.a + (to.a - from.a) * progress)
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 2

        Item {
            id: bar
            objectName: "meterBar"
            Layout.fillWidth: true
            Layout.preferredHeight: meter.segmentHeight

            Row {
                spacing: meter.spacing

                Repeater {
                    model: meter.segments

                    Rectangle {
                        id: segment
                        readonly property real segmentStart: index / meter.segments

                        objectName: "segment" + index
                        height: bar.height
                        width: (bar.width - meter.spacing * meter.segments) / meter.segments
                        color: meter.darkSegmentColor
                        radius: meter.radius

                        Rectangle {
                            objectName: "litPart"
                            anchors.left: parent.left
                            height: parent.height
                            radius: meter.radius
                            width: segment.segmentStart + 1 / meter.segments < meter.fillFraction
                                   ? segment.width
                                   : Math.max(0, (meter.fillFraction - segment.segmentStart)
                                                 * (bar.width - meter.spacing * (meter.segments - 1)))
                            color: meter.fillFraction > segment.segmentStart
                                   ? meter.interpolateColor(meter.startColor, meter.endColor, segment.segmentStart)
                                   : "#444"
                            layer.enabled: meter.enableInnerGlow && width > 0
                            layer.effect: SoftInnerShadow {
                                cached: true
                                radius: 22
                                color: "yellow"
                            }
                        }
                    }
                }
            }
        }
        Text {
            objectName: "meterText"
            Layout.preferredWidth: 35
            horizontalAlignment: Text.AlignRight
            font.pixelSize: 10
            color: "silver"
            text: meter.value > 0 ? Math.round(meter.levelDb) + " dB" : "-\u221e dB"
        }
    }
}
