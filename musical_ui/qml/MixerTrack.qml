import QtQuick
import QtQuick.Layouts
import com.brindlewick.vell_ui

// One track strip of the mixer: mute and solo, name, instrument, pan and
// volume. It shows what it is given and reports the operator's changes.
Item {
    id: track

    property string name: "Name"
    property bool isMuted: false
    property bool isSolo: false
    property double volumeScaledDb: 0
    property double pan: 0.0
    property bool enableMute: true
    property bool enableSolo: true
    property string muteToolTip: "Mute Track"
    property string soloToolTip: "Solo Track"
    property var instrumentModel
    property alias currentInstrumentIndex: instrumentInput.currentIndex
    property alias instrumentControl: instrumentInput
    property int buttonSize: 14
    property int leftMargin: 0

    signal instrumentSet(int instrumentValue)
    signal muteClicked()
    signal panSet(double value)
    signal soloClicked()
    signal volumeSet(double value)

    implicitHeight: row.implicitHeight

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: track.leftMargin
        spacing: 10

        Row {
            Layout.preferredWidth: 45
            spacing: 3
            OutlineButton {
                objectName: "trackMuteButton"
                text: "M"
                enabled: track.enableMute
                toolTipText: track.muteToolTip
                checked: track.isMuted
                onClicked: track.muteClicked()
            }
            OutlineButton {
                objectName: "trackSoloButton"
                text: "S"
                enabled: track.enableSolo
                controlColor: "#D3AF37"
                toolTipText: track.soloToolTip
                checked: track.isSolo
                onClicked: track.soloClicked()
            }
        }

        Text {
            id: nameText
            objectName: "trackName"
            Layout.preferredWidth: 100
            Layout.fillWidth: true
            text: track.name
            textFormat: Text.PlainText
            color: "white"
            font: theme.default_font
            elide: Text.ElideRight
            MouseArea {
                id: nameHover
                anchors.fill: parent
                hoverEnabled: true
            }
            VellToolTip {
                text: track.name
                delay: 500
                visible: nameHover.containsMouse && nameText.truncated && track.name !== ""
            }
        }

        CustomComboBox {
            id: instrumentInput
            objectName: "instrumentInput"
            Layout.preferredWidth: 100
            Layout.fillWidth: true
            model: track.instrumentModel
            textRole: "displayname"
            valueRole: "value"
            minimumPopupWidth: 220
            onCurrentIndexChanged: {
                if (isCompleted && currentIndex >= 0)
                    track.instrumentSet(valueAt(currentIndex))
            }
            onActivated: track.instrumentSet(currentValue)
        }

        VellCustomDial {
            objectName: "panInput"
            Layout.preferredWidth: 35
            value: track.pan
            onMoved: track.panSet(value)
        }

        VellCustomVolumeSlider {
            objectName: "volumeInput"
            Layout.preferredWidth: 80
            Layout.fillWidth: true
            value: track.volumeScaledDb
            onMoved: track.volumeSet(value)
        }
    }
}
