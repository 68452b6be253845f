import QtQuick
import QtQuick.Controls
import com.brindlewick.vell_ui

// A marker, key, tempo or meter label on its row. When the next label of the
// row starts too close, the controller hides the text and the item collapses
// to a diamond that shows the text in its tool tip.
Item {
    id: control

    property double viewScale: 1.0
    property int basePosition: 0
    property string labelText: "Label"
    property bool visibleLabel: true
    property int diamondSize: 8
    property int diamondHeight: Math.sqrt((2 * diamondSize) ^ 2)
    property color textColorDefault: "white"
    property color textColorHover: "white"
    property color backgroundColorDefault: "#404040"
    property color backgroundColorHover: "white"
    property bool editable: false
    property bool selected: false
    property bool doHighlight: true
    property bool wasDragged: false

    signal clicked()
    signal doubleClicked()
    signal dragged(int start, int end)

    width: metrics.advanceWidth + 5
    height: visibleLabel ? 20 : diamondHeight
    x: viewScale * basePosition
    z: 16000

    function reportDrag() {
        if (control.editable)
            control.dragged(control.x / control.viewScale, (control.x + control.width) / control.viewScale)
    }

    TextMetrics {
        id: metrics
        font: label.font
        text: control.labelText
    }

    Text {
        id: label
        objectName: "markerLabel"
        text: control.labelText + " "
        textFormat: Text.PlainText
        font.pixelSize: 10
        height: control.height
        y: -2
        verticalAlignment: Text.AlignVCenter
        visible: control.visibleLabel
        color: labelArea.containsMouse && control.doHighlight && control.editable
               ? control.textColorHover : control.textColorDefault

        MouseArea {
            id: labelArea
            objectName: "markerLabelArea"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: control.editable ? Qt.PointingHandCursor : Qt.ArrowCursor
            drag.target: control.editable ? control : null
            drag.axis: Drag.XAxis
            drag.smoothed: false
            drag.onActiveChanged: if (drag.active) control.wasDragged = true
            onClicked: if (control.editable) control.clicked()
            onDoubleClicked: control.doubleClicked()
            onReleased: if (drag.active) control.reportDrag()
        }
        Rectangle {
            id: labelFrame
            objectName: "markerLabelFrame"
            anchors.fill: parent
            border.width: 1
            border.color: labelArea.containsMouse && control.editable && !control.selected ? "gray" : "white"
            radius: 3
            antialiasing: true
            color: "transparent"
            opacity: 0.7
            visible: (control.selected && control.visibleLabel) || (labelArea.containsMouse && control.editable)
        }
    }

    // Made while the diamond is hovered: a tool tip for every label would cost
    // more than the labels.
    Loader {
        active: diamondArea.containsMouse
        sourceComponent: VellToolTip {
            objectName: "markerToolTip"
            text: control.labelText
            visible: true
            y: control.y - 1.1 * height
        }
    }

    Rectangle {
        id: diamond
        objectName: "markerDiamond"
        width: control.diamondSize
        height: control.diamondSize
        x: -control.diamondSize / 2
        y: labelFrame.height / 2 + control.diamondHeight / 2
        rotation: 45
        border.color: "#515151"
        color: diamondArea.containsMouse && control.doHighlight && control.editable
               ? control.backgroundColorHover : control.backgroundColorDefault
        visible: !control.visibleLabel

        MouseArea {
            id: diamondArea
            objectName: "markerDiamondArea"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: control.editable ? Qt.PointingHandCursor : Qt.ArrowCursor
            drag.target: control.editable ? control : null
            drag.axis: Drag.XAxis
            drag.smoothed: false
            drag.onActiveChanged: if (drag.active) control.wasDragged = true
            onClicked: if (control.editable) control.clicked()
            onReleased: if (drag.active) control.reportDrag()
        }
        Rectangle {
            anchors.fill: parent
            border.color: "white"
            border.width: 1
            radius: 1
            antialiasing: true
            color: "transparent"
            opacity: 0.7
            visible: control.selected
        }
    }
}
