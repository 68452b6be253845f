import QtQuick

// A caesura on the edits row.
Item {
    id: control

    property double viewScale: 1.0
    property int basePosition: 0
    property bool editable: false
    property bool selected: false
    property bool wasDragged: false

    signal clicked()
    signal doubleClicked()
    signal dragged(int start, int end)

    width: 11
    height: 16
    x: viewScale * basePosition
    // Stacked with the regions of its row as by x, in units (see TimeRegion).
    z: basePosition + (x - basePosition * viewScale) / viewScale

    Item {
        x: 1
        y: 3
        width: 10
        height: 10
        Image {
            objectName: "caesuraImage"
            anchors.fill: parent
            source: "qrc:/images/caesura.svg"
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
    }

    MouseArea {
        id: area
        objectName: "caesuraArea"
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        cursorShape: Qt.PointingHandCursor
        drag.target: control.editable ? control : null
        drag.axis: Drag.XAxis
        drag.smoothed: false
        drag.onActiveChanged: if (drag.active) control.wasDragged = true
        onClicked: control.clicked()
        onDoubleClicked: control.doubleClicked()
        onReleased: {
            if (!drag.active)
                return
            console.log("caesura control.x =", control.x)
            control.dragged(control.x / control.viewScale, (control.x + control.width) / control.viewScale)
        }
    }

    Rectangle {
        objectName: "selectionFrame"
        anchors.fill: parent
        border.color: "white"
        border.width: 1
        radius: 3
        antialiasing: true
        color: "transparent"
        opacity: 0.7
        visible: control.selected
    }
}
