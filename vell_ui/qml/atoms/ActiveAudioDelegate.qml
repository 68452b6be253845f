import QtQuick
import Qt5Compat.GraphicalEffects
import com.brindlewick.vell_ui

// One row of the active-audio list: a pin toggle, the sound's name over its
// played part and times, and a play/stop button. Everything shown comes from
// the host's model roles ("id", "name", "progress", "duration", "isPlaying",
// "isPinned"); the row writes back "progress" and "isPinned" and asks for the
// rest through its signals.
Item {
    id: row

    // The row's model object (the delegate's `model`): roles are read and
    // written through it.
    property var rowModel: null
    readonly property int playerId: rowModel ? rowModel.id : -1
    readonly property string name: rowModel && rowModel.name !== undefined ? String(rowModel.name) : ""
    readonly property real progress: rowModel ? Number(rowModel.progress) : 0
    readonly property real duration: rowModel ? Number(rowModel.duration) : 0
    readonly property bool isPlaying: rowModel ? Boolean(rowModel.isPlaying) : false
    readonly property bool isPinned: rowModel ? Boolean(rowModel.isPinned) : false
    // The time line changes once a second of play: a progress update that
    // stays within the second wakes only the bar.
    readonly property real elapsedSeconds: duration > 0 ? Math.floor(progress * duration) : 0

    property QtObject theme: defaultTheme
    property alias background: playArea

    signal playTrack(int playerId)
    signal stopTrack(int playerId, bool isUrgent)
    signal setPosition(int playerId, real position)

    // Typed, so that it is compiled ahead of time: a new second formats the
    // time line of every playing row at once.
    function formatTime(time: real): string {
        const minutes = Math.floor(time / 60)
        const seconds = Math.floor(time % 60)
        return minutes + ":" + (seconds < 10 ? "0" : "") + seconds
    }

    // The part of the time line that stays while the sound plays.
    readonly property string durationText: " / " + formatTime(duration > 0 ? duration : 0)

    function timeText(): string {
        return formatTime(elapsedSeconds) + durationText
    }

    function toggleIsPlaying() {
        if (isPlaying)
            stopTrack(playerId, false)
        else
            playTrack(playerId)
    }

    // A click within the first or last second of the sound goes to its start
    // or end; elsewhere to the clicked fraction.
    function seekToClick(clickX) {
        if (!(duration > 0) || playArea.width <= 0)
            return
        const fraction = clickX / playArea.width
        const time = fraction * duration
        let position = fraction
        if (time < 1)
            position = 0
        else if (duration - time < 1)
            position = 1
        rowModel.progress = position
        setPosition(playerId, position)
    }

    objectName: "activeAudioRow"
    height: 40

    VellTheme { id: defaultTheme }

    Item {
        id: pinArea
        objectName: "pinArea"
        anchors.left: parent.left
        anchors.top: parent.top
        width: 48
        height: 48

        Image {
            id: pinImage
            objectName: "pinImage"
            anchors.centerIn: parent
            width: 20
            height: 20
            sourceSize: Qt.size(40, 40)
            fillMode: Image.PreserveAspectFit
            source: "qrc:/images/keep.svg"
        }
        ColorOverlay {
            objectName: "pinOverlay"
            anchors.fill: pinImage
            source: pinImage
            color: "#5a5a5a"
            visible: !row.isPinned
            // Drawn once into a texture where shader effects are drawn at
            // all (not by the software renderer): the effect itself would be
            // redrawn, unbatched, in every frame of a list whose bars move.
            cached: GraphicsInfo.shaderType === GraphicsInfo.RhiShader
        }
        MouseArea {
            objectName: "pinMouseArea"
            anchors.fill: parent
            hoverEnabled: true
            onEntered: {
                if (row.isPinned)
                    pinImage.source = "qrc:/images/keep_off.svg"
            }
            onExited: pinImage.source = "qrc:/images/keep.svg"
            onClicked: {
                if (!row.rowModel)
                    return
                row.rowModel.isPinned = !row.isPinned
                if (pinImage.source.toString() === "qrc:/images/keep_off.svg")
                    pinImage.source = "qrc:/images/keep.svg"
            }
        }
    }

    Item {
        id: playArea
        objectName: "playArea"
        anchors.left: pinArea.right
        anchors.right: buttonArea.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        // The played part is drawn in two pieces: one that grows in whole
        // 16-pixel steps and the tip beyond it. Most progress updates then
        // repaint only the tip, not the whole bar and the texts over it.
        // The pieces meet on a whole pixel, so they neither overlap nor
        // leave a gap: they cover the columns one rectangle would.
        readonly property real playedWidth: Math.max(0, Math.min(1, row.progress)) * width

        Rectangle {
            id: settledFill
            objectName: "progressFill"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: Math.floor(playArea.playedWidth / 16) * 16
            color: "#10FFFFFF"
        }
        Rectangle {
            objectName: "progressTip"
            x: settledFill.width
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: playArea.playedWidth - settledFill.width
            color: "#10FFFFFF"
        }

        // Both lines at their natural heights, centred together in the row.
        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 5
            anchors.verticalCenter: parent.verticalCenter
            spacing: Math.max(0, Math.min(5, row.height - nameLine.implicitHeight - timeLine.implicitHeight))

            Text {
                id: nameLine
                objectName: "nameLine"
                width: parent.width
                text: row.name !== "" ? row.name : "Name not set"
                textFormat: Text.PlainText
                color: row.theme.light_text_color
                font.pixelSize: row.theme.default_font.pixelSize
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            Text {
                id: timeLine
                objectName: "timeLine"
                width: parent.width
                text: row.timeText()
                textFormat: Text.PlainText
                color: row.theme.default_text_color
                font.pixelSize: row.theme.small_font.pixelSize
                // Digits, ':', '/' and spaces need no shaping, and every row
                // lays its time line out anew each second.
                font.preferShaping: false
                horizontalAlignment: Text.AlignHCenter
            }
        }

        MouseArea {
            objectName: "playAreaMouseArea"
            anchors.fill: parent
            onClicked: function (mouse) { row.seekToClick(mouse.x) }
        }
    }

    Item {
        id: buttonArea
        objectName: "buttonArea"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40

        SfxPlayButton {
            id: playButton
            objectName: "playButton"
            anchors.centerIn: parent
            width: 28
            height: 28
            buttonManagesState: false
            playing: row.isPlaying
        }
        MouseArea {
            objectName: "playButtonMouseArea"
            anchors.fill: playButton
            onClicked: {
                playButton.handleClick(row.isPlaying)
                row.toggleIsPlaying()
            }
        }
    }
}
