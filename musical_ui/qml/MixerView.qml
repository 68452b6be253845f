import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The mixer page: the click volume, tempo scale and transposition of the song,
// then a frame per group of tracks. Its host fills mixerModel and acts on the
// models' requests and on this page's signals.
Item {
    id: view

    property var mixerModel
    property bool showTempoScale: false
    property bool showTranspose: false
    property bool showClickVolume: true
    property double prevTempoScale: 0
    property int prevTranspose: 0
    property alias clickVolumeControlValueScaledDb: clickSlider.value
    property double minClickVolumeDB: -15.0

    signal clickVolumeSet(double valueDB)
    signal tempoScaleSet(double value)
    signal transposeSet(double value)
    signal resetMixerClicked()

    VellTheme { id: theme }

    Flickable {
        id: scroller
        anchors.fill: parent
        clip: true
        contentHeight: column.height + 2 * 7
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: CustomScrollBar { id: scrollBar }

        Column {
            id: column
            x: 7
            y: 7
            width: scroller.width - 2 * 7 - scrollBar.width
            spacing: 10

            MixerSection {
                objectName: "generalSection"
                width: column.width
                title: view.showTempoScale || view.showTranspose ? "General Settings" : ""
                mainContent: GridLayout {
                    width: column.width - 14
                    x: 7
                    anchors.topMargin: 7
                    anchors.bottomMargin: 7
                    y: 7
                    columns: 3
                    columnSpacing: 10

                    Text {
                        objectName: "clickVolumeLabel"
                        text: "Click Volume"
                        visible: view.showClickVolume
                        color: theme.default_text_color
                        font: theme.default_font
                        MouseArea { id: clickLabelHover; anchors.fill: parent; hoverEnabled: true }
                        VellToolTip {
                            text: "Click volume cannot be muted"
                            delay: 500
                            visible: clickLabelHover.containsMouse
                        }
                    }
                    VellCustomVolumeSlider {
                        id: clickSlider
                        objectName: "clickVolumeInput"
                        visible: view.showClickVolume
                        Layout.preferredWidth: 160
                        from: Math.exp(view.minClickVolumeDB / 25)
                        value: 1.0
                        onMoved: view.clickVolumeSet(25 * Math.log(value))
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            objectName: "clickVolumeText"
                            visible: view.showClickVolume
                            Layout.preferredWidth: 48
                            text: (25 * Math.log(clickSlider.value)).toFixed(1) + " dB"
                            color: theme.default_text_color
                            font: theme.default_font
                        }
                        Item { Layout.fillWidth: true }
                        FlatButton {
                            objectName: "resetMixerButton"
                            text: "Reset Mixer"
                            onClicked: view.resetMixerClicked()
                        }
                    }

                    Text {
                        text: "Tempo Scale"
                        visible: view.showTempoScale
                        color: theme.default_text_color
                        font: theme.default_font
                    }
                    VellCustomSlider {
                        id: tempoSlider
                        objectName: "tempoScaleInput"
                        visible: view.showTempoScale
                        Layout.preferredWidth: 160
                        from: -50
                        to: 50
                        stepSize: 1
                        zeroMark: 0
                        value: 0
                        onMoved: {
                            if (value !== view.prevTempoScale) {
                                view.prevTempoScale = value
                                view.tempoScaleSet(value)
                            }
                        }
                    }
                    Text {
                        objectName: "tempoScaleText"
                        visible: view.showTempoScale
                        text: (tempoSlider.value >= 0 ? "+" : "") + tempoSlider.value + "%"
                        color: theme.default_text_color
                        font: theme.default_font
                    }

                    Text {
                        text: "Transpose"
                        visible: view.showTranspose
                        color: theme.default_text_color
                        font: theme.default_font
                    }
                    VellCustomSlider {
                        id: transposeSlider
                        objectName: "transposeInput"
                        visible: view.showTranspose
                        Layout.preferredWidth: 160
                        from: -6
                        to: 6
                        stepSize: 1
                        zeroMark: 0
                        value: 0
                        onMoved: {
                            if (value !== view.prevTranspose) {
                                view.prevTranspose = value
                                view.transposeSet(value)
                            }
                        }
                    }
                    Text {
                        objectName: "transposeText"
                        visible: view.showTranspose
                        text: (transposeSlider.value >= 0 ? "+" : "") + transposeSlider.value
                        color: theme.default_text_color
                        font: theme.default_font
                    }
                }
            }

            Repeater {
                objectName: "sectionRepeater"
                model: view.mixerModel
                MixerSectionInstruments {
                    objectName: "mixerSection"
                    width: column.width
                    title: model.name
                    toolTipText: model.tooltip
                    tracksModel: model.tracksModel
                    isMuted: model.isMuted
                    isSolo: model.isSolo
                    onMuteClicked: model.isMuted = !model.isMuted
                    onSoloClicked: model.isSolo = !model.isSolo
                }
            }
        }
    }
}
