import QtQuick

// A column-resize handle behind a header label: dragging it sideways proposes
// a new width for the label at its left (desiredWidth), which the host binds.
Item {
    id: handle

    VellTheme { id: theme }

    property var controlToLeft: null
    property var controlToFarLeft: null
    property int colSpacing: 3
    property int minWidth: 40
    property int desiredWidth: 40

    // Width of the far-left label and x of the handle when the drag began.
    property real dragStartWidth: 0
    property real dragStartX: 0

    function proposedWidth() {
        return dragStartWidth + (handle.x - dragStartX)
    }

    width: 8
    y: 0
    x: controlToLeft ? controlToLeft.x + controlToLeft.width + colSpacing : 0

    Rectangle {
        objectName: "handleLine"
        y: 2
        width: 2
        height: (typeof statusLabel !== "undefined" && statusLabel ? statusLabel.height : handle.height) - 4
        color: theme.bevel_light_color
    }

    MouseArea {
        id: dragArea
        anchors.fill: parent
        cursorShape: Qt.SizeHorCursor
        drag.target: handle
        drag.axis: Drag.XAxis
        drag.threshold: 0

        onPressed: {
            handle.dragStartWidth = handle.controlToFarLeft ? handle.controlToFarLeft.width : handle.desiredWidth
            handle.dragStartX = handle.x
        }
        onPositionChanged: {
            if (drag.active)
                handle.desiredWidth = Math.min(1024, Math.max(handle.minWidth, handle.proposedWidth()))
        }
        onReleased: handle.desiredWidth = Math.max(handle.minWidth, handle.proposedWidth())
    }
}
