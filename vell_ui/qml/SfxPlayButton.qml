import QtQuick

// Shows whether one sound plays: a green play triangle, or a red stop square
// while it plays. It only draws; its owner lays a mouse area over it, decides
// what a click does and sets `playing`. Both symbols scale with the item.
Item {
    id: button

    property bool playing: false
    // True: handleClick() sets `playing`. False: only the owner sets it.
    property bool buttonManagesState: true

    function handleClick(isPlaying) {
        if (buttonManagesState)
            playing = isPlaying
    }

    // A canvas that is not yet available (before its first frame) has no
    // context; its first paint draws the state then.
    function clearCanvas(target) {
        if (!target.available)
            return
        const context = target.getContext("2d")
        if (!context)
            return
        context.clearRect(0, 0, target.width, target.height)
        context.fillStyle = "transparent"
        context.fillRect(0, 0, target.width, target.height)
    }

    function drawPlayButton(target) {
        if (!target.available)
            return
        const context = target.getContext("2d")
        if (!context)
            return
        const w = target.width
        const h = target.height
        context.beginPath()
        context.moveTo(w / 4, h / 4)
        context.lineTo(w / 4, 3 * h / 4)
        context.lineTo(3 * w / 4, h / 2)
        context.closePath()
        context.fillStyle = "green"
        context.fill()
    }

    function drawStopButton(target) {
        if (!target.available)
            return
        const context = target.getContext("2d")
        if (!context)
            return
        const w = target.width
        const h = target.height
        context.beginPath()
        context.rect(w / 4, h / 4, w / 2, h / 2)
        context.closePath()
        context.fillStyle = "red"
        context.fill()
    }

    onPlayingChanged: {
        clearCanvas(canvas)
        canvas.requestPaint()
    }

    Canvas {
        id: canvas
        objectName: "playButtonCanvas"
        anchors.fill: parent
        visible: width > 0 && height > 0

        onPaint: {
            button.clearCanvas(canvas)
            if (button.playing)
                button.drawStopButton(canvas)
            else
                button.drawPlayButton(canvas)
        }
    }
}
