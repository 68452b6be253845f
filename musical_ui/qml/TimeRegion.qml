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

    // One mouse area serves the body and both handles: a crowded row keeps
    // thousands of regions, and an area per handle cost each of them as much as
    // its drawing. It reaches wherever a handle is drawn (past the ends of a
    // region narrower than its handles) and tells the parts apart itself, the
    // left handle over the right one over the body, as they are stacked.
    MouseArea {
        id: body
        objectName: "regionBody"
        // The part pressed or hovered: -1 the left handle, 1 the right one, 0 the
        // body. It holds while the button is down.
        property int part: 0
        property bool overBody: false
        property bool lit: false

        x: Math.min(0, leftHandle.x, rightHandle.x)
        width: Math.max(control.width, leftHandle.x + 3, rightHandle.x + 3) - x
        height: parent.height
        hoverEnabled: true
        preventStealing: true
        cursorShape: part === 0 ? Qt.PointingHandCursor : control.editable ? Qt.SplitHCursor : Qt.ArrowCursor
        drag.target: !control.editable ? null : part < 0 ? leftHandle : part > 0 ? rightHandle : control
        drag.axis: Drag.XAxis
        drag.smoothed: false

        function partAt(x) {
            if (x >= leftHandle.x && x < leftHandle.x + 3)
                return -1
            if (x >= rightHandle.x && x < rightHandle.x + 3)
                return 1
            return 0
        }
        // The body lightens under the pointer; an editable region's handles do not.
        function hoverAt(areaX) {
            var x = areaX + body.x
            part = partAt(x)
            overBody = x >= 0 && x < control.width
            var lighter = overBody && (part === 0 || !control.editable)
            if (lighter !== lit) {
                lit = lighter
                control.color = lighter ? Qt.lighter(control.baseColor, 1.3) : control.baseColor
            }
        }
        function resizeRight() {
            rightHandle.x = Math.max(rightHandle.x, leftHandle.x + 3)
            control.baseWidth = (rightHandle.x + 3) / control.viewScale
            control.x = control.xPos
        }
        // The handle follows the pointer inside the item, which moves with it:
        // its x is the step since the last move.
        function resizeLeft() {
            leftHandle.x = Math.min(leftHandle.x, rightHandle.x - 3)
            rightHandle.x -= leftHandle.x
            control.baseWidth = (rightHandle.x + 3) / control.viewScale
            control.xPos += leftHandle.x
            control.x = control.xPos
        }

        onEntered: {
            if (!pressed)
                hoverAt(mouseX)
            else if (part === 0)
                control.color = Qt.lighter(control.baseColor, 1.3)
        }
        onExited: {
            if (pressed && part !== 0)
                return
            lit = false
            control.color = control.baseColor
        }
        onPressed: function(mouse) { part = partAt(mouse.x + body.x) }
        onClicked: if (part === 0) control.clicked()
        onDoubleClicked: if (part === 0) control.doubleClicked()
        onPositionChanged: function(mouse) {
            if (!pressed) {
                hoverAt(mouse.x)
                control.place()
            } else if (part === 0) {
                control.place()
            } else if (drag.active) {
                if (part > 0)
                    resizeRight()
                else
                    resizeLeft()
            }
        }
        drag.onActiveChanged: if (drag.active) control.wasDragged = true
        onReleased: {
            if (!drag.active)
                return
            var end = (control.x + control.width) / control.viewScale
            if (part < 0)
                control.dragged(Math.min(control.x / control.viewScale, end - 3), end, true, false)
            else
                control.dragged(control.x / control.viewScale, end, false, part > 0)
        }
    }

    // The handles take the region's radius and opacity, which never change, as
    // constants: a crowded row keeps thousands of regions, and a binding each
    // cost every one of them memory.
    Rectangle {
        id: rightHandle
        objectName: "regionRightHandle"
        width: 3
        height: parent.height
        radius: 3
        color: control.border.color
        opacity: 0.7
    }

    Rectangle {
        id: leftHandle
        objectName: "regionLeftHandle"
        width: 3
        height: parent.height
        radius: 3
        color: control.border.color
        opacity: 0.7
    }

    // The frame is made the first time the region is selected: a crowded row
    // keeps thousands of regions, and an unselected one carries nothing it does
    // not draw.
    onSelectedChanged: {
        if (selected && !selectionFrame)
            selectionFrame = Qt.createComponent("RegionSelectionFrame.qml").createObject(control, {region: control})
    }
}
