import QtQuick

// The playhead line of the timeline. basePos is where it is drawn, in whole
// units; tick is the player's playhead itself, which the tools open on (a unit
// is 25 ticks, and a beat need not fall on one).
Item {
    id: control
    property int basePos: 0
    property int tick: 0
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
