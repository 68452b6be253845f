import QtQuick

// One bar or beat line of the timeline's bar row, with its label. The view
// controller fades beat lines in and out as the zoom crosses 1.0, and places
// the line at basePos x viewScale itself: a binding per line would be evaluated
// for some 1,600 lines on every zoom step.
Item {
    id: control
    property string barLabel: ""
    property int basePos: 0
    property double viewScale: 1.0
    property bool isBar: true
    property color barColor: isBar ? Qt.lighter("#282828", 2) : Qt.lighter("#282828", 1.3)
    property color labelColor: isBar ? "white" : Qt.lighter("#282828", 1.6)
    property bool isEndBar: false
    property bool showLabel: true

    height: parent ? parent.height : 0
    width: label.implicitWidth + 3 + 1

    function fadeOutMethod() {
        if (line.opacity !== 0) {
            fadeIn.stop()
            fadeOut.start()
        }
    }
    function fadeInMethod() {
        fadeOut.stop()
        fadeIn.start()
    }
    // Back to a new line's look when the controller reuses the line.
    function resetFade() {
        fadeIn.stop()
        fadeOut.stop()
        line.opacity = 1
        line.visible = true
    }

    Rectangle {
        id: line
        objectName: "barLine"
        width: 1
        height: parent.height
        color: control.barColor

        Text {
            id: label
            objectName: "barLabel"
            x: 3
            y: 10
            text: control.barLabel
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: control.labelColor
            visible: control.showLabel
        }

        SequentialAnimation {
            id: fadeIn
            PropertyAction { target: control; property: "visible"; value: true }
            PropertyAction { target: line; property: "visible"; value: true }
            NumberAnimation { target: line; property: "opacity"; to: 1; duration: 500 }
        }
        SequentialAnimation {
            id: fadeOut
            NumberAnimation { target: line; property: "opacity"; to: 0; duration: 500 }
            PropertyAction { target: line; property: "visible"; value: false }
            PropertyAction { target: control; property: "visible"; value: false }
        }
        Rectangle {
            objectName: "endBarStroke"
            x: 3
            width: 3
            height: parent.height
            color: control.barColor
            visible: control.isEndBar
        }
    }
}
