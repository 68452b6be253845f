import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The transport bar: raises signals only; the main window sets the button states.
Item {
    id: root
    enabled: true
    height: 52
    implicitHeight: 52
    implicitWidth: row.implicitWidth

    signal play()
    signal stop()
    signal pause()
    signal fade(int fadeTimeMs)
    signal continueFlow()
    signal nextSong()
    signal prevSong()

    property alias pauseEnabled: pauseButton.enabled
    property alias pauseToggled: pauseButton.toggled
    property alias stopToggled: stopButton.toggled
    property alias fadeEnabled: fadeButton.enabled
    property alias fadeToggled: fadeButton.toggled
    property bool highlightContinueButton: false
    // Playback runs (set by the main window): the Exit Vamp glow pulses only then,
    // so a stopped or paused program draws nothing.
    property bool playing: false
    property bool showFade: true

    VellTheme { id: theme }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 15

        BubbleButtonBar {
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter

            BubbleButton {
                objectName: "prevButton"
                text: "Prev"
                imageSource: "qrc:/images/previous.svg"
                textColor: theme.default_text_color
                toolTip.text: "Select previous song in playlist"
                onClicked: root.prevSong()
            }
            BubbleButton {
                objectName: "nextButton"
                text: "Next"
                imageSource: "qrc:/images/next.svg"
                textColor: theme.default_text_color
                toolTip.text: "Select next song in playlist"
                onClicked: root.nextSong()
            }
            BubbleButton {
                id: stopButton
                objectName: "stopButton"
                text: "Stop"
                imageSource: "qrc:/images/stop2.svg"
                textColor: theme.default_text_color
                toolTip.text: "Stop playback and return playhead to beginning of timeline"
                onClicked: root.stop()
            }
            BubbleButton {
                objectName: "playButton"
                text: "Play"
                imageSource: "qrc:/images/play.svg"
                textColor: theme.default_text_color
                toolTip.text: "Play selected song from playlist / resume playback in timeline"
                onClicked: root.play()
            }
            BubbleButton {
                id: pauseButton
                objectName: "pauseButton"
                text: "Pause"
                enabled: false
                imageSource: "qrc:/images/pause.svg"
                colorToggledOn: true
                textColor: theme.default_text_color
                toolTip.text: "Pause playback and playhead in timeline"
                onClicked: root.pause()
            }
            BubbleButton {
                objectName: "exitVampButton"
                text: "Exit Vamp"
                imageSource: "qrc:/images/exit-vamp.svg"
                colorToggledOn: true
                toggled: root.highlightContinueButton
                radiant: root.highlightContinueButton
                pulsing: root.playing
                toolTip.text: "(1) Resume playback after Caesura (2) Jump to end of Skip (3) Exit a Vamp"
                onClicked: root.continueFlow()
            }
        }

        BubbleButtonBar {
            visible: root.showFade
            Layout.preferredWidth: root.showFade ? implicitWidth : 0
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter

            BubbleButton {
                id: fadeButton
                objectName: "fadeButton"
                text: "Fade"
                enabled: false
                visible: root.showFade
                imageSource: "qrc:/images/fade.svg"
                showDownChevron: true
                textColor: theme.default_text_color
                toolTip.text: "Fade out the selected song and cue next song (hold for timing options)"

                // A hold opens the fade-time menu; the release that ends that hold
                // must not also count as a click with the default time.
                property bool holdOpenedMenu: false
                onPressed: holdOpenedMenu = false
                onShortPressAndHold: {
                    holdOpenedMenu = true
                    fadeTimeMenu.popup()
                }
                onClicked: {
                    if (holdOpenedMenu) {
                        holdOpenedMenu = false
                        return
                    }
                    root.fade(3000)
                }

                CustomContextMenu {
                    id: fadeTimeMenu
                    objectName: "fadeTimeMenu"
                    Action { objectName: "fadeSeconds1"; text: qsTr("1 second"); onTriggered: root.fade(1000) }
                    Action { objectName: "fadeSeconds3"; text: qsTr("3 seconds"); onTriggered: root.fade(3000) }
                    Action { objectName: "fadeSeconds5"; text: qsTr("5 seconds"); onTriggered: root.fade(5000) }
                    Action { objectName: "fadeSeconds7"; text: qsTr("7 seconds"); onTriggered: root.fade(7000) }
                }
            }
        }
    }
}
