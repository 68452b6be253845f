import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import com.brindlewick.vell_ui
import "../SfxLevels.js" as Levels

// How one custom audio entry plays: a WAV file (or, in its second mode, a
// sound-effect source), Play or Stop, volume, fades and looping. OK hands the
// values over in one signal; the host stores and plays the entry.
EditTool {
    id: tool

    property bool usesCustomAudioFile: true
    property alias fileUrl: fileInput.fileUrl
    property alias filename: fileInput.value
    property alias commandIndex: commandChooser.currentIndex
    property alias volume: volumeSlider.value
    property alias fadeIn: fadeInField.text
    property alias fadeOut: fadeOutField.text
    property alias loop: loopBox.checked
    property alias pan: panSlider.value
    property alias effectModel: effectChooser.model
    property alias effectIdIndex: effectChooser.currentIndex
    readonly property var effectId: effectChooser.currentIndex >= 0 ? effectChooser.currentValue : undefined
    readonly property string effectText: effectChooser.currentIndex >= 0 ? effectChooser.displayText : ""
    property int prefColumnWidth: 200

    // Kept and readable, never shown or emitted.
    property alias name: nameField.text
    property bool isNameDirty: false
    property alias outputPathsModel: outputPathChooser.model
    property alias outputPathIndex: outputPathChooser.currentIndex
    readonly property var outputPath: outputPathChooser.currentIndex >= 0 ? outputPathChooser.currentValue : undefined
    property alias reverb: reverbSlider.value

    signal updateCustomAudioEntry(url fileUrl, int commandIndex, real volume, real pan, int fadeIn, int fadeOut,
                                  bool loop)
    signal toolClosing()

    function setOutputPathIndexFromName(name) {
        outputPathIndex = outputPathChooser.indexOfValue(String(name))
    }

    function confirm() {
        updateCustomAudioEntry(fileUrl, commandChooser.currentIndex, Levels.volumeGain(volume), pan,
                               Levels.fadeMilliseconds(fadeIn), Levels.fadeMilliseconds(fadeOut), loop)
        close()
    }

    function followSource() {
        if (!isNameDirty)
            nameField.text = effectText
    }
    onEffectTextChanged: followSource()

    // Runs after the base's own closing handler, so a host hears
    // windowClosing() before toolClosing().
    onClosing: {
        isNameDirty = false
        toolClosing()
    }

    title: "Custom Audio Parameters"
    flags: Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    fixedWidth: content.implicitWidth + 50
    fixedHeight: content.implicitHeight + 50

    Column {
        id: content
        objectName: "sfxPropertyContent"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 25
        spacing: 15

        GridLayout {
            columns: 2
            columnSpacing: 15
            rowSpacing: 10

            Text { text: qsTr("Name"); visible: false; color: tool.theme.default_text_color; font: tool.theme.default_font }
            RecessedTextInput {
                id: nameField
                visible: false
                Layout.preferredWidth: 200
                onTextEdited: tool.isNameDirty = true
            }

            Text { text: qsTr("Output Path"); visible: false; color: tool.theme.default_text_color; font: tool.theme.default_font }
            CustomComboBox {
                id: outputPathChooser
                objectName: "outputPathChooser"
                visible: false
                Layout.preferredWidth: 200
                textRole: "path_name"
                valueRole: "path_id"
            }

            Text {
                text: qsTr("Source File")
                Layout.topMargin: 5
                Layout.bottomMargin: 2
                color: tool.theme.default_text_color
                font: tool.theme.default_font
            }
            Item {
                Layout.preferredWidth: 200
                Layout.topMargin: 5
                Layout.bottomMargin: tool.usesCustomAudioFile ? 0 : 2
                implicitHeight: tool.usesCustomAudioFile ? fileInput.implicitHeight : effectChooser.implicitHeight

                FileInputControl {
                    id: fileInput
                    objectName: "fileInput"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 15
                    visible: tool.usesCustomAudioFile
                    nameFilters: ["WAV Files (*.wav)", "All files (*)"]
                }
                CustomComboBox {
                    id: effectChooser
                    objectName: "effectChooser"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    visible: !tool.usesCustomAudioFile
                    textRole: "displayname"
                    valueRole: "sfxid"
                }
            }

            Text {
                text: qsTr("Command")
                Layout.bottomMargin: 2
                color: tool.theme.default_text_color
                font: tool.theme.default_font
            }
            CustomComboBox {
                id: commandChooser
                objectName: "commandChooser"
                Layout.preferredWidth: 200
                Layout.bottomMargin: 2
                textRole: "displayName"
                valueRole: "commandIndex"
                model: [{ displayName: "Play", commandIndex: 0 }, { displayName: "Stop", commandIndex: 1 }]
            }

            Text { text: qsTr("Volume"); color: tool.theme.default_text_color; font: tool.theme.default_font }
            VellCustomSlider {
                id: volumeSlider
                objectName: "volumeSlider"
                Layout.preferredWidth: 200
                from: Levels.minimumVolumePosition
                to: 1.0
                value: Levels.volumeZeroMark
                sliderStep: 0.01
                zeroMark: Levels.volumeZeroMark
                showZeroMark: true
                customDisplayFunction: function (value) { return Levels.volumeDecibels(value).toFixed(3) }
                customInvertFunction: function (text) { return Levels.positionOfDecibels(text) }

                VellToolTip {
                    text: "Value: " + Levels.volumeDecibels(volumeSlider.value).toFixed(1) + " dB"
                    delay: 500
                    visible: volumeSlider.hovered
                }
            }

            Text { text: qsTr("Pan"); visible: false; color: tool.theme.default_text_color; font: tool.theme.default_font }
            VellCustomSlider {
                id: panSlider
                visible: false
                from: 0
                to: 100
                value: 50
                zeroMark: 50
            }

            Text { text: qsTr("Reverb"); visible: false; color: tool.theme.default_text_color; font: tool.theme.default_font }
            VellCustomSlider {
                id: reverbSlider
                visible: false
                from: 0
                to: 100
                value: 50
                showZeroMark: false
            }

            Text { text: qsTr("Fade In (sec)"); color: tool.theme.default_text_color; font: tool.theme.default_font }
            RecessedTextInput {
                id: fadeInField
                objectName: "fadeInField"
                Layout.preferredWidth: tool.prefColumnWidth / 2
            }

            Text { text: qsTr("Fade Out (sec)"); color: tool.theme.default_text_color; font: tool.theme.default_font }
            RecessedTextInput {
                id: fadeOutField
                objectName: "fadeOutField"
                Layout.preferredWidth: tool.prefColumnWidth / 2
            }

            CustomCheckbox {
                id: loopBox
                objectName: "loopBox"
                checkboxTextStr: "Loop"
            }
            Item { width: 1; height: 1 }
        }

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            implicitWidth: editButtons.implicitWidth
            implicitHeight: editButtons.implicitHeight + 5

            StandardEditButtons {
                id: editButtons
                objectName: "editButtons"
                y: 5
                onCancelClicked: tool.close()
                onOkayClicked: tool.confirm()
            }
        }

        EventIdLabel {
            objectName: "eventIdLabel"
            width: parent.width
            visible: !tool.usesCustomAudioFile
            value: tool.eventId
        }
    }
}
