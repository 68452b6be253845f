import QtQuick
import QtQuick.Controls
import com.brindlewick.vell_ui

// The timeline strip of the current song: a label column, a scrollable and
// zoomable drawing area of seven rows with the bar and beat lines, the audio
// shading, the selection band and the playhead, and a scroll bar below.
// Positions are timeline units of 25 ticks; pixels = units x viewScale. The
// controller fills the rows and writes the scale, width and playhead; the
// window zooms, scrolls and selects by itself and reports clicks and scale
// changes by signal.
Rectangle {
    id: control
    color: theme.default_bg_color

    VellTheme { id: theme }

    property int rowSize: 16
    property int rowSpacing: 10
    property double scaleDeltaHighRes: 1.0
    property double minScale: 0.15
    property double maxScale: 4.0
    property double viewScale: 1.0
    property double scrollDelta: 1.0
    property bool enableZoomAnimation: false
    property var keyMarkersBar: ({})
    property var tempoMarkersBar: ({})
    property var meterMarkersBar: ({})
    property var markersBar: ({})
    property var editsBar: ({})
    property var effectBar: ({})
    property int selectionStart: 0
    property int selectionEnd: 0
    property bool selecting: true
    property bool selectingStart: true
    property bool selectionActive: false
    property var playheadItem: playhead
    property var barsRegion: bars
    property int baseWidth: 0
    property int viewStart: mainFlick.contentX / viewScale
    property int viewEnd: (mainFlick.contentX - mainTimeBarsContent.x + mainFlick.width) / viewScale
    property int paddingBeforeTimelineStart: 30
    // Items in view still to be made: a view that needs many makes them over a few frames.
    property int itemsPending: 0

    signal setViewStart(int val)
    signal timelineScaleChanged(double val, bool initializing)
    signal timelineClicked(int pos)

    // The tick at a content x in pixels.
    function calculateScaledPosition(position) {
        return (position / viewScale) * 25
    }
    function zoomin(delta, doAnimation) {
        enableZoomAnimation = doAnimation
        if (viewScale + delta < maxScale)
            viewScale += delta
        else
            viewScale = maxScale
        enableZoomAnimation = false
    }
    function zoomout(delta, doAnimation) {
        enableZoomAnimation = doAnimation
        if (viewScale - delta > minScale)
            viewScale -= delta
        else
            viewScale = minScale
        enableZoomAnimation = false
    }
    function selectLargestWithSign(a, b) {
        return Math.abs(a) >= Math.abs(b) ? a : b
    }

    onSetViewStart: function(val) { mainFlick.contentX = val * viewScale }
    onViewScaleChanged: timelineScaleChanged(viewScale, false)
    Component.onCompleted: {
        keyMarkersBar = timelineBars.itemAt(1).row
        tempoMarkersBar = timelineBars.itemAt(2).row
        meterMarkersBar = timelineBars.itemAt(3).row
        markersBar = timelineBars.itemAt(4).row
        editsBar = timelineBars.itemAt(5).row
        effectBar = timelineBars.itemAt(6).row
    }

    Behavior on viewScale {
        enabled: control.enableZoomAnimation
        NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
    }

    Rectangle {
        id: barLeft
        objectName: "timelineLabels"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 90
        color: theme.default_bg_color
        z: 2

        Column {
            anchors.fill: parent
            anchors.margins: 8
            spacing: control.rowSpacing
            Repeater {
                model: ["Bars:Beats", "Key", "Tempo", "Meter", "Markers", "Events", "Effects"]
                Text {
                    width: parent.width
                    height: control.rowSize
                    horizontalAlignment: Text.AlignRight
                    color: theme.light_text_color
                    font: theme.default_font
                    text: modelData
                }
            }
            Row {
                anchors.right: parent.right
                spacing: 5
                FlatButton {
                    objectName: "zoomOutButton"
                    text: "-"
                    font: theme.default_font
                    toolTip.text: "Zoom out timeline"
                    onReleased: control.zoomout(0.6, true)
                }
                FlatButton {
                    objectName: "zoomInButton"
                    text: "+"
                    font: theme.default_font
                    toolTip.text: "Zoom in timeline"
                    onReleased: control.zoomin(0.6, true)
                }
            }
        }
    }

    Rectangle {
        id: masterRHS
        objectName: "timelineArea"
        anchors.left: barLeft.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: hbar.top
        color: theme.light_background_color

        Rectangle {
            width: control.paddingBeforeTimelineStart
            height: parent.height
            color: "#2b2b2b"
        }

        // Wheel: Ctrl zooms, otherwise the view scrolls by 25 px.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onWheel: function(wheel) {
                if (wheel.modifiers & Qt.ControlModifier) {
                    if (wheel.angleDelta.y > 0)
                        control.zoomin(control.scaleDeltaHighRes / 12, false)
                    else
                        control.zoomout(control.scaleDeltaHighRes / 12, false)
                } else if (wheel.angleDelta.y * control.scrollDelta !== 0) {
                    if (control.selectLargestWithSign(wheel.angleDelta.x, wheel.angleDelta.y) < 0)
                        mainFlick.contentX = Math.max(0, mainFlick.contentX - 25)
                    else
                        mainFlick.contentX = Math.min(mainFlick.contentWidth - mainFlick.width,
                                                      mainFlick.contentX + 25)
                }
            }
        }

        Flickable {
            id: mainFlick
            objectName: "timelineFlick"
            anchors.fill: parent
            contentWidth: mainTimeBarsContent.width
            contentHeight: height
            clip: true
            interactive: false

            DragHandler {
                id: rightDrag
                acceptedButtons: Qt.RightButton
                dragThreshold: 0
                target: null
                yAxis.enabled: false
                property real startX: 0
                onActiveChanged: if (active) startX = mainFlick.contentX
                onTranslationChanged: {
                    if (!active)
                        return
                    mainFlick.contentX = Math.min(Math.max(startX - translation.x, 0),
                                                  Math.max(mainFlick.contentWidth - mainFlick.width, 0))
                }
            }

            Rectangle {
                id: mainTimeBarsContent
                objectName: "timelineContent"
                color: theme.light_background_color
                x: control.paddingBeforeTimelineStart
                width: control.baseWidth * control.viewScale
                height: parent.height
                clip: false

                MouseArea {
                    id: selectionArea
                    objectName: "timelineSelectionArea"
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton
                    preventStealing: false
                    property bool didDrag: false
                    function unitAt(mouse) { return mouse.x / control.viewScale }
                    onPressed: function(mouse) {
                        var p = unitAt(mouse)
                        didDrag = false
                        control.selectionActive = !(control.selectionActive
                                                    && p >= control.selectionStart
                                                    && p <= control.selectionEnd)
                        control.selecting = true
                        control.selectingStart = false
                        control.selectionStart = p
                        control.selectionEnd = p
                    }
                    onPositionChanged: function(mouse) {
                        if (!control.selecting || !pressed)
                            return
                        var p = unitAt(mouse)
                        if (!control.selectingStart && p < control.selectionStart) {
                            control.selectingStart = true
                            control.selectionEnd = control.selectionStart
                            control.selectionStart = p
                        } else if (control.selectingStart && p > control.selectionEnd) {
                            control.selectingStart = false
                            control.selectionStart = control.selectionEnd
                            control.selectionEnd = p
                        } else if (control.selectingStart) {
                            control.selectionStart = p
                        } else {
                            control.selectionEnd = p
                        }
                        didDrag = control.selectionEnd !== control.selectionStart
                    }
                    onReleased: function(mouse) {
                        control.selecting = false
                        control.selectingStart = true
                        if (!didDrag) {
                            control.selectionActive = false
                            control.timelineClicked(unitAt(mouse))
                        }
                    }
                }

                Rectangle {
                    id: selection
                    objectName: "timelineSelection"
                    color: "silver"
                    opacity: 0.10
                    visible: control.selectionActive
                    y: 0
                    height: parent.height
                    x: control.selectionStart * control.viewScale
                    width: (control.selectionEnd - control.selectionStart) * control.viewScale > 0
                           ? (control.selectionEnd - control.selectionStart) * control.viewScale : 1
                    z: 150000
                }

                Item {
                    id: bars
                    objectName: "barsRegion"
                    anchors.fill: parent
                    // Nothing here takes the mouse; disabled, the bar row's 1,600 lines are
                    // left out when a wheel or mouse event looks for its target.
                    enabled: false

                    property alias audioFadeBoxControl: audioFadeBox
                    property alias audioInBoxControl: audioInBox
                    property alias audioutBoxControl: audioOutBox
                    property int audioFadeRegionWidth: 0
                    property int audioFadeRegionPos: 0
                    property int audioInRegionWidth: 0
                    property int audioInRegionPos: 0
                    property int audioOutRegionWidth: 0
                    property int audioOutRegionPos: 0
                    property bool shiftRegion: true
                    property int doubleBarIndicatorWidth: 4
                    property color audioRegionColor: "#2b2b2b"
                    property color audioRegionColorFaded: Qt.rgba(audioRegionColor.r, audioRegionColor.g,
                                                                  audioRegionColor.b, 0.15)
                    readonly property int shift: shiftRegion ? doubleBarIndicatorWidth : 0

                    Rectangle {
                        id: audioFadeBox
                        objectName: "audioFadeBox"
                        height: parent.height
                        x: bars.audioFadeRegionPos * control.viewScale + bars.shift
                        width: bars.audioFadeRegionWidth * control.viewScale - bars.shift
                        color: bars.audioRegionColor
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0.0; color: bars.audioRegionColor }
                            GradientStop { position: 1.0; color: bars.audioRegionColorFaded }
                        }
                    }
                    Rectangle {
                        id: audioOutBox
                        objectName: "audioOutBox"
                        height: parent.height
                        x: bars.audioOutRegionPos * control.viewScale
                        width: bars.audioOutRegionWidth * control.viewScale
                        color: bars.audioRegionColor
                        z: audioFadeBox.z - 1
                    }
                    Rectangle {
                        id: audioInBox
                        objectName: "audioInBox"
                        height: parent.height
                        x: bars.audioInRegionPos * control.viewScale
                        width: bars.audioInRegionWidth * control.viewScale
                        color: bars.audioRegionColor
                        z: audioFadeBox.z - 2
                    }
                }

                Column {
                    id: barColumns
                    anchors.fill: parent
                    anchors.topMargin: 8
                    anchors.leftMargin: 0
                    spacing: control.rowSpacing
                    Repeater {
                        id: timelineBars
                        model: ["Bars:Beats", "Key", "Tempo", "Meter", "Markers", "Edits", "Effects"]
                        Item {
                            property alias row: row
                            height: control.rowSize
                            width: barColumns.width
                            // A frame round the row that clips nothing the row draws (its
                            // items reach 4 px above and below it and up to the padding
                            // left of unit 0), so that a wheel or mouse event outside it
                            // does not search the row's items for a target. The timeline's
                            // controller adds the input for the row's regions to it.
                            Item {
                                x: -control.paddingBeforeTimelineStart
                                y: -4
                                width: parent.width + 2 * control.paddingBeforeTimelineStart
                                height: parent.height + 8
                                clip: true
                                Item {
                                    id: row
                                    objectName: ["barsRow", "keyMarkersBar", "tempoMarkersBar",
                                                 "meterMarkersBar", "markersBar", "editsBar",
                                                 "effectBar"][index]
                                    x: control.paddingBeforeTimelineStart
                                    y: 4
                                    height: control.rowSize
                                    width: barColumns.width
                                }
                            }
                        }
                    }
                }

                Playhead {
                    id: playhead
                    objectName: "playheadItem"
                }
            }
        }
    }

    Rectangle {
        id: rhsShadowDummy
        anchors.left: parent.right
        width: 50
        height: parent.height
        color: control.color
        visible: false
    }
    SoftDropShadow {
        anchors.fill: rhsShadowDummy
        source: rhsShadowDummy
        horizontalOffset: -4
        verticalOffset: 0
        radius: 18.0
        samples: 34
        color: "#A0000000"
    }
    SoftDropShadow {
        anchors.fill: barLeft
        source: barLeft
        horizontalOffset: 4
        verticalOffset: 0
        radius: 18.0
        samples: 34
        color: "#A0000000"
        z: 1
    }

    CustomScrollBar {
        id: hbar
        objectName: "timelineScrollBar"
        anchors.left: barLeft.right
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 20
        hoverEnabled: true
        active: hovered || pressed
        orientation: Qt.Horizontal
        size: mainFlick.width / Math.max(1, mainTimeBarsContent.width)
        position: mainFlick.contentX / Math.max(1, mainFlick.contentWidth)
        onPositionChanged: {
            if (!mainFlick.moving)
                mainFlick.contentX = position * mainFlick.contentWidth
        }
    }
}
