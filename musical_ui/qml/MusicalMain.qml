import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The main window. It holds no logic beyond small relays: the controller reads
// and writes its properties by name and connects its signals.
ApplicationWindow {
    id: mainWindow
    minimumWidth: 1366
    minimumHeight: 768
    width: 1366
    height: 768
    visible: true
    color: theme.default_bg_color
    title: "ArborDeck"

    VellTheme { id: theme }

    property alias statusBannerControl: statusBanner
    property alias key: statusBanner.key
    property alias tempo: statusBanner.tempo
    property alias meter: statusBanner.meter
    property alias transpose: statusBanner.transpose
    property alias tempoScale: statusBanner.tempoScale
    property alias beat: statusBanner.beat
    property alias measure: statusBanner.measure
    property alias songTitle: statusBanner.songTitle
    property alias songLoading: statusBanner.songLoading
    property alias flowControlLabel: statusBanner.flowControlLabel
    property alias flowControlValue: statusBanner.flowControlValue
    property alias flowControlBackgroundColor: statusBanner.flowControlBackgroundColor
    property alias volumeLevelPercent: statusBanner.volumeLevelPercent
    property alias albumArtImageControl: statusBanner.albumArtImageControl
    property alias highlightContinueButton: playControl.highlightContinueButton
    property alias mixerControl: editPanel.mixerControl
    property alias exportBaseName: responsiveMenu.baseExportName
    property alias aboutWindow: responsiveMenu.aboutWindow
    property alias menu: responsiveMenu
    property url albumArtImageUrl: ""
    property bool showAlbumArtImage: false
    property alias cornerLogoSource: cornerLogo.source
    property alias editPanelControl: editPanel
    property alias timelineEditControl: timelinePanel
    property var timelineControl: timelinePanel.timelineControl
    property alias scoreControl: scoreView
    property alias transportControl: playControl
    property alias jumpToBarControl: jumpToBarPopup
    property int marginSize: 15
    property bool oscEnable: true
    property bool showFade: true
    property bool showScore: false
    property bool showMixer: false

    signal play()
    signal stop()
    signal pause()
    signal fade(int fadeTimeMs)
    signal continueFlow()
    signal nextSong()
    signal prevSong()
    signal jumpToBar(string barNum)
    signal changelogManagerOpened()
    signal outputPathsOpened()
    signal exportChangelogClicked(url path)
    signal caesuraButtonPressed(int start)
    signal markerButtonPressed(int start)
    signal oscButtonPressed(int start)
    signal skipButtonPressed(int start, int end)
    signal vampButtonPressed(int start, int end)
    signal cutButtonPressed(int start, int end)
    signal transposeButtonPressed(int start, int end)
    signal tempoButtonPressed(int start, int end)
    signal repeatButtonPressed(int start, int end)
    signal clickButtonPressed(int start, int end)
    signal songIndexChanged()

    // Raised by the controller.
    signal playStarted()
    signal stopped()
    signal paused()
    signal fading()
    signal jumpToBarResult(bool success)
    signal setAdminPermission(bool admin)

    onPlayStarted: {
        playControl.playing = true
        playControl.stopToggled = true
        playControl.pauseEnabled = true
        playControl.pauseToggled = false
        playControl.fadeEnabled = true
    }
    onPaused: {
        playControl.playing = false
        playControl.pauseToggled = true
        playControl.fadeEnabled = false
    }
    onStopped: {
        playControl.playing = false
        playControl.stopToggled = false
        playControl.pauseToggled = false
        playControl.pauseEnabled = false
        playControl.fadeEnabled = false
    }
    onFading: {
        playControl.playing = true
        playControl.stopToggled = true
        playControl.pauseEnabled = true
        playControl.pauseToggled = false
        playControl.fadeEnabled = false
    }
    onJumpToBarResult: function(success) { jumpToBarPopup.result(success) }
    onSetAdminPermission: function(admin) {
        editPanel.setAdminPermission(admin)
        responsiveMenu.setAdminPermission(admin)
    }

    // The window never closes itself: the controller hands the close to the
    // launcher, which asks about unsaved edits.
    onClosing: function(close) { close.accepted = false }

    function startJumpToBar() {
        jumpToBarPopup.open()
    }
    function setSelectionStart(tickValue) {
        if (timelineControl)
            timelineControl.selectionStart = tickValue / 25
    }
    function setSelectionEnd(tickValue) {
        if (timelineControl) {
            timelineControl.selectionEnd = tickValue / 25
            timelineControl.selectionActive = true
        }
    }
    // Tick positions of the tool buttons: the selection's ends, or the
    // playhead twice when nothing is selected (its own tick, not where its
    // line is drawn, so a tool opens on the beat the counter shows).
    function toolTicks() {
        var tl = timelineControl
        if (!tl)
            return [0, 0]
        if (tl.selectionActive)
            return [tl.selectionStart * 25, tl.selectionEnd * 25]
        return [tl.playheadItem.tick, tl.playheadItem.tick]
    }

    Item {
        id: keyCatcher
        anchors.fill: parent
        focus: true
        Keys.onPressed: function(event) {
            if (event.key === Qt.Key_Plus) {
                event.accepted = true
                responsiveMenu.zoomIn()
            }
        }

        ResponsiveMenu {
            id: responsiveMenu
            objectName: "responsiveMenu"
            rootWindow: mainWindow
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.topMargin: 10
            anchors.leftMargin: 10
            onJumpToBarStart: mainWindow.startJumpToBar()
            onChangelogManagerOpened: mainWindow.changelogManagerOpened()
            onOutputPaths: mainWindow.outputPathsOpened()
            onExportChangelogClicked: function(path) { mainWindow.exportChangelogClicked(path) }
        }

        TabBar {
            id: modeBar
            objectName: "modeBar"
            anchors.left: responsiveMenu.right
            anchors.leftMargin: 10
            anchors.top: parent.top
            spacing: 0
            currentIndex: 0
            background: Rectangle { color: theme.default_bg_color }
            ModeTabButton {
                text: "Music Edit"
                font: theme.default_font
            }
            ModeTabButton {
                objectName: "scoreTab"
                text: "Score"
                font: theme.default_font
                visible: mainWindow.showScore
                width: visible ? implicitWidth : 0
            }
        }

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.top: modeBar.bottom
            anchors.topMargin: 25
            anchors.bottomMargin: theme.bevel_width
            spacing: 2

            RowLayout {
                id: topRow
                objectName: "topRow"
                spacing: 15
                // A layout fills the height by default; the row keeps its 100.
                Layout.fillHeight: false
                Layout.preferredHeight: 100
                Layout.fillWidth: true
                Layout.bottomMargin: mainWindow.marginSize
                Layout.leftMargin: mainWindow.marginSize
                Layout.rightMargin: mainWindow.marginSize

                PlayControl {
                    id: playControl
                    objectName: "playControl"
                    showFade: mainWindow.showFade
                    Layout.alignment: Qt.AlignLeft | Qt.AlignBottom
                    onPlay: mainWindow.play()
                    onStop: mainWindow.stop()
                    onPause: mainWindow.pause()
                    onFade: function(fadeTimeMs) { mainWindow.fade(fadeTimeMs) }
                    onContinueFlow: mainWindow.continueFlow()
                    onNextSong: mainWindow.nextSong()
                    onPrevSong: mainWindow.prevSong()
                }
                ShowStatusBanner {
                    id: statusBanner
                    objectName: "statusBanner"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    albumArtImageControl.source: mainWindow.albumArtImageUrl
                    albumArtImageControl.visible: mainWindow.showAlbumArtImage
                    onBarBeatClicked: mainWindow.startJumpToBar()
                }
                Image {
                    id: cornerLogo
                    objectName: "cornerLogo"
                    source: "qrc:/images/vell_flat_logo.png"
                    Layout.preferredHeight: 80
                    Layout.preferredWidth: paintedWidth
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    antialiasing: true
                    mipmap: true
                }
            }

            StackLayout {
                id: modeStack
                objectName: "modeStack"
                currentIndex: modeBar.currentIndex
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    spacing: 0
                    TimeLineEditPanel {
                        id: timelinePanel
                        objectName: "timelinePanel"
                        Layout.fillWidth: true
                        Layout.preferredHeight: implicitHeight
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        EditPanel {
                            id: editPanel
                            objectName: "editPanel"
                            anchors.fill: parent
                            showMixer: mainWindow.showMixer
                            oscEnable: mainWindow.oscEnable
                            onCaesuraButtonPressed: mainWindow.caesuraButtonPressed(mainWindow.toolTicks()[0])
                            onMarkerButtonPressed: mainWindow.markerButtonPressed(mainWindow.toolTicks()[0])
                            onOscButtonPressed: mainWindow.oscButtonPressed(mainWindow.toolTicks()[0])
                            onSkipButtonPressed: { var t = mainWindow.toolTicks(); mainWindow.skipButtonPressed(t[0], t[1]) }
                            onVampButtonPressed: { var t = mainWindow.toolTicks(); mainWindow.vampButtonPressed(t[0], t[1]) }
                            onCutButtonPressed: { var t = mainWindow.toolTicks(); mainWindow.cutButtonPressed(t[0], t[1]) }
                            onTransposeButtonPressed: { var t = mainWindow.toolTicks(); mainWindow.transposeButtonPressed(t[0], t[1]) }
                            onTempoButtonPressed: { var t = mainWindow.toolTicks(); mainWindow.tempoButtonPressed(t[0], t[1]) }
                            onRepeatButtonPressed: { var t = mainWindow.toolTicks(); mainWindow.repeatButtonPressed(t[0], t[1]) }
                            onClickButtonPressed: { var t = mainWindow.toolTicks(); mainWindow.clickButtonPressed(t[0], t[1]) }
                            onSongIndexChanged: mainWindow.songIndexChanged()
                        }
                    }
                }

                ScoreView {
                    id: scoreView
                    objectName: "scoreView"
                    visible: false
                }
            }
        }

        JumpToBar {
            id: jumpToBarPopup
            objectName: "jumpToBar"
            onOk: mainWindow.jumpToBar(jumpToBarPopup.barNum)
        }
    }
}
