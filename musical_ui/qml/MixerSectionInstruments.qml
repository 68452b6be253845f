import QtQuick
import QtQuick.Layouts
import com.brindlewick.vell_ui

// One group of tracks on the mixer page: group mute and solo in the title bar,
// column titles, then a strip per row of the tracks model. Strips write the
// operator's changes into their rows; the buttons show what the rows hold.
MixerSection {
    id: group

    property var tracksModel
    property bool isMuted: false
    property bool isSolo: false
    property int mainMargin: 7
    property int buttonSize: 14

    signal muteClicked()
    signal soloClicked()

    preTitleContent: Row {
        width: 45
        spacing: 3
        OutlineButton {
            objectName: "groupMuteButton"
            text: "M"
            controlColor: "#26a5de"
            checkedFillColor: "#26a5de"
            checkedFontColor: theme.default_bg_color
            toolTipText: "Mute entire group"
            checked: group.isMuted
            onClicked: group.muteClicked()
        }
        OutlineButton {
            objectName: "groupSoloButton"
            text: "S"
            controlColor: "#D3AF37"
            checkedFillColor: "#D3AF37"
            checkedFontColor: theme.default_bg_color
            toolTipText: "Solo entire group"
            checked: group.isSolo
            onClicked: group.soloClicked()
        }
        Item { width: 5; height: 1 }
    }

    mainContent: Column {
        width: group.width
        anchors.topMargin: 5
        anchors.bottomMargin: 5
        spacing: 4

        RowLayout {
            width: parent.width
            spacing: 10
            Item { Layout.preferredWidth: group.mainMargin - 10 >= 0 ? group.mainMargin - 10 : 0 }
            Repeater {
                model: [["State", 45, 0, false], ["Track Name", 100, 5, true], ["Instrument", 100, 5, true],
                        ["Pan", 35, 0, false], ["Volume", 80, 2, true]]
                Text {
                    text: modelData[0]
                    Layout.preferredWidth: modelData[1]
                    Layout.fillWidth: modelData[3]
                    color: theme.default_text_header_color
                    font: theme.default_font
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }

        Repeater {
            model: group.tracksModel
            MixerTrack {
                id: strip
                objectName: "mixerTrack"
                width: group.width
                leftMargin: group.mainMargin
                name: model.name
                isMuted: model.isMuted
                isSolo: model.isSolo
                volumeScaledDb: model.volumeScaledDb
                pan: model.pan
                instrumentModel: model.instrumentModel

                function selectInstrument() {
                    instrumentControl.currentIndex = instrumentControl.indexOfValue(model.instrument)
                }
                Component.onCompleted: selectInstrument()
                onInstrumentModelChanged: selectInstrument()

                onMuteClicked: model.isMuted = !strip.isMuted
                onSoloClicked: model.isSolo = !strip.isSolo
                onPanSet: (value) => model.pan = value
                onVolumeSet: (value) => model.volumeScaledDb = value
                onInstrumentSet: (value) => model.instrument = value
            }
        }
    }
}
