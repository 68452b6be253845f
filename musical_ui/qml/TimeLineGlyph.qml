import QtQuick

// An OSC cue (or another point event shown by a picture), centred on its
// position. A finished drag reports the centre, where the cue fires.
Item {
    id: control

    property double viewScale: 1
    property int basePosition: 0
    property bool editable: false
    property bool selected: false
    property alias glyphPath: glyph.source
    property bool enableOsc: true
    property bool wasDragged: false

    signal clicked()
    signal doubleClicked()
    signal dragged(int start, int end)

    width: 20
    height: 20
    x: viewScale * basePosition - width / 2
    z: 5000

    Image {
        id: glyph
        objectName: "glyphImage"
        anchors.fill: parent
        source: "qrc:/images/sfx.svg"
        fillMode: Image.PreserveAspectFit
        smooth: true
        opacity: control.enableOsc ? 1 : 0.3
    }

    MouseArea {
        id: area
        objectName: "glyphArea"
        anchors.fill: parent
        enabled: control.editable
        hoverEnabled: true
        preventStealing: true
        cursorShape: Qt.PointingHandCursor
        drag.target: control
        drag.axis: Drag.XAxis
        drag.smoothed: false
        drag.onActiveChanged: if (drag.active) control.wasDragged = true
        onClicked: control.clicked()
        onDoubleClicked: if (control.enableOsc) control.doubleClicked()
        onReleased: {
            if (!drag.active)
                return
            var centre = (control.x + control.width / 2) / control.viewScale
            control.dragged(centre, centre)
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
