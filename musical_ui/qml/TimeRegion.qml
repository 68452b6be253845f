import QtQuick

// A range edit on the timeline: a coloured block that can be moved and, by its
// 3-px edge handles, resized. Positions are units; a finished drag is reported
// in units. The mouse is taken for it by its row (RegionRowInput).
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

    // Its controller places it the same way when it moves or the scale changes.
    function place() {
        rightHandle.x = width - 3
        xPos = x
    }

    // The row's input (RegionRowInput) takes the mouse for every region of the
    // row and calls these as a drag goes on.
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
    // A drag of the part (-1 the left handle, 1 the right one, 0 the body) ends.
    function reportDrag(part) {
        var end = (control.x + control.width) / control.viewScale
        if (part < 0)
            control.dragged(Math.min(control.x / control.viewScale, end - 3), end, true, false)
        else
            control.dragged(control.x / control.viewScale, end, false, part > 0)
    }

    // The handles take the region's radius and opacity, which never change, as
    // constants: a crowded row keeps thousands of regions, and a binding each
    // cost every one of them memory. The row's input finds them as the region's
    // first two children, the right one first.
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
