import QtQuick

// The playhead line of the timeline; basePos is the playhead in units.
Item {
    id: control
    property int basePos: 0
    property double viewScale: 1.0
    height: parent ? parent.height : 0
    x: basePos * viewScale

    Rectangle {
        objectName: "playheadLine"
        width: 1
        height: parent.height
        color: "#26A5DE"
    }
}
