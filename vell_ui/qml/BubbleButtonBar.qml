import QtQuick
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The black strip with a drop shadow that holds a row of bubble buttons; the
// strip shows as a one-pixel line between neighbouring buttons.
Item {
    id: bar

    default property alias contents: buttonRow.children
    property int pad: 0
    property int borderSize: 1
    property int shadowOffsetSize: 2

    width: buttonRow.implicitWidth + pad
    height: buttonRow.implicitHeight + pad
    implicitWidth: width
    implicitHeight: height

    Rectangle {
        id: strip
        objectName: "strip"
        x: bar.pad / 2
        y: bar.pad / 2
        width: buttonRow.implicitWidth + bar.borderSize * 2
        height: buttonRow.implicitHeight + bar.borderSize * 2
        color: "black"
        border.width: bar.borderSize
        border.color: "black"

        RowLayout {
            id: buttonRow
            x: bar.borderSize
            y: bar.borderSize
            spacing: 1
        }
    }

    SoftDropShadow {
        anchors.fill: strip
        source: strip
        z: -5
        horizontalOffset: bar.shadowOffsetSize
        verticalOffset: bar.shadowOffsetSize
        radius: 8.0
        samples: 32
        color: "#44000000"
    }
}
