import QtQuick

// A range edit on the timeline: a coloured block that can be moved and, by its
// 3-px edge handles, resized. Positions are units; a finished drag is reported
// in units.
Rectangle {
    id: control

    property double viewScale: 1.0
    property color baseColor: "#6e3493"
    property double basePosition: 0
    property double baseWidth: 150
    property bool editable: false
    property bool selected: false
    property double xPos: 0
    // Set once a drag has moved the item; such an item is never reused.
    property bool wasDragged: false
    property Item selectionFrame: null

    signal clicked()
    signal doubleClicked()
    signal dragged(int start, int end, bool adjustLeft, bool adjustRight)
    signal basePositionSet(int pos)
    signal viewScaleSet(double scale)

    width: baseWidth * viewScale
    x: basePosition * viewScale
    height: parent ? parent.height : 50
    // Stacked as by x (further right draws over), but in units: a zoom step moves
    // every item without changing this, so the row is not restacked on each step.
    // Until a drag moves the item, x - basePosition * viewScale is exactly 0.
    z: basePosition + (x - basePosition * viewScale) / viewScale
    opacity: 0.7
    color: baseColor
    border.width: 1
    border.color: Qt.lighter(color, 1.1)
    radius: 3

    function place() {
        rightHandle.x = width - 3
        xPos = x
    }
    onBasePositionSet: function(pos) {
        basePosition = pos
        place()
    }
    onViewScaleSet: function(scale) {
        viewScale = scale
        place()
    }

    MouseArea {
        id: body
        objectName: "regionBody"
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        cursorShape: Qt.PointingHandCursor
        drag.target: control.editable ? control : null
        drag.axis: Drag.XAxis
        drag.smoothed: false
        onEntered: control.color = Qt.lighter(control.baseColor, 1.3)
        onExited: control.color = control.baseColor
        onClicked: control.clicked()
        onDoubleClicked: control.doubleClicked()
        onPositionChanged: {
            if (!rightArea.drag.active && !leftArea.drag.active)
                control.place()
        }
        drag.onActiveChanged: if (drag.active) control.wasDragged = true
        onReleased: {
            if (drag.active)
                control.dragged(control.x / control.viewScale,
                                (control.x + control.width) / control.viewScale, false, false)
        }
    }

    Rectangle {
        id: rightHandle
        objectName: "regionRightHandle"
        width: 3
        height: parent.height
        radius: control.radius
        color: control.border.color
        opacity: control.opacity
        MouseArea {
            id: rightArea
            anchors.fill: parent
            hoverEnabled: control.editable
            cursorShape: control.editable ? Qt.SplitHCursor : Qt.ArrowCursor
            drag.target: control.editable ? rightHandle : null
            drag.axis: Drag.XAxis
            drag.smoothed: false
            drag.onActiveChanged: if (drag.active) control.wasDragged = true
            onPositionChanged: {
                if (!drag.active)
                    return
                rightHandle.x = Math.max(rightHandle.x, leftHandle.x + 3)
                control.baseWidth = (rightHandle.x + 3) / control.viewScale
                control.x = control.xPos
            }
            onReleased: {
                if (drag.active)
                    control.dragged(control.x / control.viewScale,
                                    (control.x + control.width) / control.viewScale, false, true)
            }
        }
    }

    Rectangle {
        id: leftHandle
        objectName: "regionLeftHandle"
        width: 3
        height: parent.height
        radius: control.radius
        color: control.border.color
        opacity: control.opacity
        MouseArea {
            id: leftArea
            anchors.fill: parent
            hoverEnabled: control.editable
            cursorShape: control.editable ? Qt.SplitHCursor : Qt.ArrowCursor
            drag.target: control.editable ? leftHandle : null
            drag.axis: Drag.XAxis
            drag.smoothed: false
            drag.onActiveChanged: if (drag.active) control.wasDragged = true
            // The handle follows the pointer inside the item, which moves with
            // it: its x is the step since the last move.
            onPositionChanged: {
                if (!drag.active)
                    return
                leftHandle.x = Math.min(leftHandle.x, rightHandle.x - 3)
                rightHandle.x -= leftHandle.x
                control.baseWidth = (rightHandle.x + 3) / control.viewScale
                control.xPos += leftHandle.x
                control.x = control.xPos
            }
            onReleased: {
                if (!drag.active)
                    return
                var end = (control.x + control.width) / control.viewScale
                var start = Math.min(control.x / control.viewScale, end - 3)
                control.dragged(start, end, true, false)
            }
        }
    }

    // The frame is made the first time the region is selected: a crowded row
    // keeps thousands of regions, and an unselected one carries nothing it does
    // not draw.
    onSelectedChanged: {
        if (selected && !selectionFrame)
            selectionFrame = Qt.createComponent("RegionSelectionFrame.qml").createObject(control, {region: control})
    }
}
