import QtQuick

// A pie that fills clockwise over a given number of seconds and then hides.
Rectangle {
    id: root

    property real progress: 0
    property real angle: 0
    property real totalTime: 10.0
    property real startTime: 0
    property alias timer: progressTimer
    property color pieColor: "#219ebc"

    function start(timeInSec) {
        if (!(timeInSec > 0))
            return
        totalTime = timeInSec
        progressTimer.start()
        visible = true
    }

    function stop() {
        progressTimer.stop()
        visible = false
    }

    width: 32
    height: 32
    color: "transparent"
    visible: false

    Timer {
        id: progressTimer
        interval: 50
        repeat: true
        running: false
        onRunningChanged: {
            if (running)
                root.startTime = Date.now()
        }
        onTriggered: {
            var elapsed = (Date.now() - root.startTime) / 1000 / root.totalTime
            if (elapsed >= 1) {
                root.progress = 1
                root.stop()
            } else {
                root.progress = elapsed
            }
            root.angle = root.progress * 360
            pie.requestPaint()
        }
    }

    Canvas {
        id: pie
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var centreX = width / 2
            var centreY = height / 2
            var top = -Math.PI / 2
            ctx.fillStyle = root.pieColor
            ctx.beginPath()
            ctx.moveTo(centreX, centreY)
            ctx.arc(centreX, centreY, width / 2, top, top + root.angle * Math.PI / 180, false)
            ctx.closePath()
            ctx.fill()
        }
    }
}
