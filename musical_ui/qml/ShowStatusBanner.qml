import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import com.brindlewick.vell_ui

// Where the show stands: song, flow control, bar and beat, key, tempo, meter,
// volume, and the MIDI and OSC activity lamps. Written by the main controller
// through the main window's aliases.
Item {
    id: root
    implicitWidth: 608
    implicitHeight: 75

    property color labelColor: "#959595"
    property color backgroundColor: "#191919"
    property color valueColor: "white"
    // The lamps rest at a grey that reads 4.5:1 on their black panel and still leaves
    // both lit colours (lawngreen, #FFD700) 3:1 brighter than itself.
    property color lampPanelColor: "black"
    property color defaultNotificationColor: "#787878"
    property color highlightedNotificationColor: theme.on_indicator_color
    property int labelFontSize: 12
    property int bigLabelFontSize: 32

    property string songTitle: ""
    // The song's audio is still being read; said only once that takes more than a moment.
    property bool songLoading: false
    property bool songLoadingShown: false
    property alias scene: sceneValue.text
    property alias act: actValue.text
    property alias key: keyCell.valueText
    property alias transpose: transposeCell.valueText
    property alias tempo: tempoCell.valueText
    property alias tempoScale: tempoScaleCell.valueText
    property alias meter: meterCell.valueText
    property alias flowControlLabel: flowControlCell.labelText
    property alias flowControlValue: flowControlCell.valueText
    property color flowControlBackgroundColor: "#333"
    property alias volumeLevelPercent: volumeMeter.value
    property alias albumArtImageControl: albumArt
    property string measure: "0000"
    property string beat: "00"

    signal barBeatClicked()

    VellTheme { id: theme }

    onSongLoadingChanged: {
        if (songLoading) {
            loadingTimer.restart()
        } else {
            loadingTimer.stop()
            songLoadingShown = false
        }
    }
    Timer {
        id: loadingTimer
        interval: 250
        onTriggered: root.songLoadingShown = root.songLoading
    }

    function highlightMidiNotice() {
        midiLamp.color = root.highlightedNotificationColor
        midiTimer.restart()
    }
    function highlightOscNotice() {
        oscLamp.color = root.highlightedNotificationColor
        oscTimer.restart()
    }
    function highlightOscOutgoingNotice() {
        oscLamp.color = "#FFD700"
        oscTimer.restart()
    }
    function zeroFill(number, width) {
        var text = String(number)
        var missing = width - text.length
        if (missing > 0) {
            var zeros = new Array(missing + 1).join("0")
            if (text.indexOf(".") !== -1)
                zeros += "0"
            return zeros + text
        }
        return text
    }
    // The title arrives from the show's data and is shown as rich text.
    function escapeHtml(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;")
                           .replace(/>/g, "&gt;").replace(/"/g, "&quot;")
    }

    Timer {
        id: midiTimer
        interval: 500
        repeat: false
        onTriggered: midiLamp.color = root.defaultNotificationColor
    }
    Timer {
        id: oscTimer
        interval: 500
        repeat: false
        onTriggered: oscLamp.color = root.defaultNotificationColor
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Item { Layout.fillWidth: true }

        Image {
            id: albumArt
            objectName: "albumArt"
            visible: false
            smooth: true
            mipmap: true
            fillMode: Image.PreserveAspectFit
            Layout.preferredWidth: visible ? 75 : 0
            Layout.preferredHeight: visible ? 75 : 0
            Layout.rightMargin: visible ? 10 : 0
        }

        Rectangle {
            id: titlePanel
            Layout.preferredWidth: 175
            Layout.fillHeight: true
            color: root.backgroundColor
            BasicBevel { anchors.fill: parent }

            ColumnLayout {
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 10
                anchors.topMargin: 0
                spacing: 5

                Item { Layout.fillHeight: true }

                Item {
                    id: songGroup
                    Layout.fillWidth: true
                    Layout.preferredHeight: songLabel.implicitHeight * 2

                    Text {
                        id: songLabel
                        text: qsTr("Song:")
                        color: root.labelColor
                        font.pixelSize: root.labelFontSize
                    }
                    Text {
                        objectName: "songLoadingText"
                        anchors.right: parent.right
                        anchors.rightMargin: 5
                        anchors.bottom: parent.bottom
                        text: qsTr("Loading…")
                        color: root.labelColor
                        font.pixelSize: root.labelFontSize
                        font.italic: true
                        visible: root.songLoadingShown
                    }
                    Text {
                        id: titleText
                        objectName: "songTitleText"
                        anchors.fill: parent
                        anchors.rightMargin: 5
                        textFormat: Text.RichText
                        text: "<p style=\"text-indent:" + (songLabel.width + 5) + "px\">"
                              + root.escapeHtml(root.songTitle) + "</p>"
                        color: "white"
                        font.pixelSize: root.labelFontSize
                        clip: true
                        elide: Text.ElideRight
                        wrapMode: Text.WordWrap
                        verticalAlignment: Text.AlignTop
                        readonly property bool cut: contentHeight > height + 1

                        MouseArea {
                            id: titleHover
                            anchors.fill: parent
                            hoverEnabled: true
                            acceptedButtons: Qt.NoButton
                        }
                        VellToolTip {
                            text: root.songTitle
                            visible: titleHover.containsMouse && titleText.cut
                            delay: 1000
                            timeout: 5000
                        }
                    }
                }

                ShowBannerValue {
                    id: flowControlCell
                    objectName: "flowControlCell"
                    Layout.fillWidth: true
                    spaceAroundText: 2
                    backgroundColor: root.flowControlBackgroundColor
                    barBackgroundOpacity: 0.7
                    labelColor: "white"
                    labelText: ""
                    valueText: ""
                }

                RowLayout {
                    visible: false
                    Text { text: qsTr("Act:"); color: root.labelColor; font.pixelSize: root.labelFontSize }
                    Text {
                        id: actValue
                        text: qsTr("TBD")
                        color: "white"
                        elide: Text.ElideRight
                        font.pixelSize: root.labelFontSize
                        Layout.fillWidth: true
                    }
                }
                RowLayout {
                    visible: false
                    Text { text: qsTr("Scene:"); color: root.labelColor; font.pixelSize: root.labelFontSize }
                    Text {
                        id: sceneValue
                        text: qsTr("TBD")
                        color: "white"
                        elide: Text.ElideRight
                        font.pixelSize: root.labelFontSize
                        Layout.fillWidth: true
                    }
                }

                Item { Layout.fillHeight: true }
            }
        }

        Rectangle {
            id: barBeatPanel
            Layout.preferredWidth: 175
            Layout.fillHeight: true
            color: root.backgroundColor
            BasicBevel { anchors.fill: parent }

            TextMetrics { id: fourDigits; font.pixelSize: root.bigLabelFontSize; text: "0000" }
            TextMetrics { id: twoDigits; font.pixelSize: root.bigLabelFontSize; text: "00" }

            GridLayout {
                anchors.centerIn: parent
                columns: 3
                rowSpacing: 0

                // A bar's label comes from the show's data: shown as typed, never as markup.
                Text {
                    objectName: "measureText"
                    text: root.zeroFill(root.measure, 4)
                    textFormat: Text.PlainText
                    color: root.valueColor
                    font.pixelSize: root.bigLabelFontSize
                    horizontalAlignment: Text.AlignHCenter
                    Layout.preferredWidth: fourDigits.advanceWidth
                    Layout.fillWidth: true
                    MouseArea { anchors.fill: parent; onClicked: root.barBeatClicked() }
                }
                Text {
                    text: "|"
                    color: root.labelColor
                    font.pixelSize: root.bigLabelFontSize - 10
                    horizontalAlignment: Text.AlignHCenter
                    Layout.topMargin: -5
                    Layout.alignment: Qt.AlignHCenter
                }
                Text {
                    objectName: "beatText"
                    text: root.zeroFill(root.beat, 2)
                    textFormat: Text.PlainText
                    color: root.valueColor
                    font.pixelSize: root.bigLabelFontSize
                    horizontalAlignment: Text.AlignHCenter
                    Layout.preferredWidth: twoDigits.advanceWidth
                    MouseArea { anchors.fill: parent; onClicked: root.barBeatClicked() }
                }
                Text {
                    text: "Measure"
                    color: root.labelColor
                    font.pixelSize: root.labelFontSize
                    font.family: "Helvetica Neue"
                    Layout.alignment: Qt.AlignHCenter
                }
                Text { text: "" }
                Text {
                    text: "Beat"
                    color: root.labelColor
                    font.pixelSize: root.labelFontSize
                    font.family: "Helvetica Neue"
                    Layout.alignment: Qt.AlignHCenter
                }
            }
        }

        Rectangle {
            id: valuesPanel
            Layout.preferredWidth: 280
            Layout.fillHeight: true
            color: root.backgroundColor
            BasicBevel { anchors.fill: parent }

            GridLayout {
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                columns: 2
                rows: 3
                columnSpacing: 25
                rowSpacing: 5

                ShowBannerValue {
                    id: keyCell
                    labelText: "Key:"
                    valueText: "TBD"
                    labelColor: root.labelColor
                    labelFontSize: root.labelFontSize
                    Layout.preferredWidth: 100
                    Layout.fillWidth: false
                }
                ShowBannerValue {
                    id: transposeCell
                    labelText: "Transpose:"
                    valueText: "TBD"
                    labelColor: root.labelColor
                    labelFontSize: root.labelFontSize
                    Layout.fillWidth: true
                }
                ShowBannerValue {
                    id: tempoCell
                    labelText: "Tempo:"
                    valueText: "TBD"
                    labelColor: root.labelColor
                    labelFontSize: root.labelFontSize
                    Layout.fillWidth: true
                }
                ShowBannerValue {
                    id: tempoScaleCell
                    labelText: "Tempo Scale:"
                    valueText: "TBD"
                    labelColor: root.labelColor
                    labelFontSize: root.labelFontSize
                    Layout.preferredWidth: 100
                }
                ShowBannerValue {
                    id: meterCell
                    labelText: "Meter:"
                    valueText: "TBD"
                    labelColor: root.labelColor
                    labelFontSize: root.labelFontSize
                    Layout.fillWidth: true
                }
                VolumeIndicatorSegmented {
                    id: volumeMeter
                    objectName: "volumeMeter"
                    segments: 10
                    value: 1
                    Layout.fillWidth: true
                    Layout.preferredHeight: transposeCell.height
                }
            }
        }

        Rectangle {
            id: lampPanel
            objectName: "lampPanel"
            Layout.preferredWidth: Math.ceil(Math.max(midiLamp.implicitWidth, oscLamp.implicitWidth)) + 12
            Layout.fillHeight: true
            color: root.lampPanelColor
            BasicBevel { anchors.fill: parent }

            ColumnLayout {
                anchors.fill: parent
                anchors.topMargin: 10
                spacing: 2
                Text {
                    id: midiLamp
                    objectName: "midiLamp"
                    text: "MIDI"
                    font.pixelSize: root.labelFontSize
                    color: root.defaultNotificationColor
                    Layout.alignment: Qt.AlignHCenter
                }
                Text {
                    id: oscLamp
                    objectName: "oscLamp"
                    text: "OSC"
                    font.pixelSize: root.labelFontSize
                    color: root.defaultNotificationColor
                    Layout.alignment: Qt.AlignHCenter
                }
                Item { Layout.fillHeight: true }
            }
        }

        Item { Layout.fillWidth: true }
    }
}
