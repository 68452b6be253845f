import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "SfxLevels.js" as Levels

// Creates or changes one sound-effect instance: name, source, volume, pan,
// fades and looping. It gathers the values and hands them over in one
// request; the host stores, routes and plays the instance.
EditTool {
    id: tool

    property alias name: nameField.text
    property bool isNameDirty: false
    property alias effectModel: effectChooser.model
    property alias effectIdIndex: effectChooser.currentIndex
    readonly property var effectId: effectChooser.currentIndex >= 0 ? effectChooser.currentValue : undefined
    readonly property string effectText: effectChooser.currentIndex >= 0 ? effectChooser.displayText : ""
    property alias outputPathsModel: outputPathChooser.model
    property alias outputPathIndex: outputPathChooser.currentIndex
    readonly property var outputPath: outputPathChooser.currentIndex >= 0 ? outputPathChooser.currentValue : undefined
    property alias volume: volumeSlider.value
    property alias pan: panSlider.value
    property alias reverb: reverbSlider.value
    property alias fadeIn: fadeInField.text
    property alias fadeOut: fadeOutField.text
    property alias loop: loopBox.checked
    property int prefColumnWidth: 200

    signal createRequest(string name, string outputPath, int outputPathIndex, string effectId, int effectIdIndex,
                         real volume, real pan, int reverb, int fadeIn, int fadeOut, int repeats)
    signal changeRequest(string name, string outputPath, int outputPathIndex, string effectId, int effectIdIndex,
                         real volume, real pan, int reverb, int fadeIn, int fadeOut, int repeats)
    signal toolClosing()

    function setOutputPathIndexFromName(name) {
        outputPathIndex = outputPathChooser.indexOfValue(String(name))
    }

    function confirm() {
        const args = [nameField.text,
                      outputPathIndex >= 0 && outputPath !== undefined ? String(outputPath) : "",
                      outputPathIndex,
                      effectIdIndex >= 0 && effectId !== undefined ? String(effectId) : "",
                      effectIdIndex,
                      Levels.volumeGain(volume),
                      pan,
                      Math.trunc(reverb),
                      Levels.fadeMilliseconds(fadeIn),
                      Levels.fadeMilliseconds(fadeOut),
                      loop ? -1 : 0]
        if (isEdit)
            changeRequest.apply(tool, args)
        else
            createRequest.apply(tool, args)
        visible = false
        toolClosing()
    }

    function cancel() {
        visible = false
        toolClosing()
    }

    // The name follows the chosen source until the user types one.
    function followSource() {
        if (!isNameDirty)
            nameField.text = effectText
    }
    onEffectTextChanged: followSource()
    onIsNameDirtyChanged: followSource()

    // Runs after the base's own closing handler, so a host hears
    // windowClosing() before toolClosing().
    onClosing: {
        isNameDirty = false
        toolClosing()
    }

    title: (isEdit ? qsTr("Edit ") : qsTr("Create ")) + qsTr("Instance")
    flags: Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    fixedWidth: content.implicitWidth + 50
    fixedHeight: content.implicitHeight + 50

    Column {
        id: content
        objectName: "sfxToolContent"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 25
        spacing: 15
        focus: true

        Keys.onReturnPressed: tool.confirm()
        Keys.onEscapePressed: tool.cancel()

        GridLayout {
            columns: 2
            columnSpacing: 15
            rowSpacing: 10

            Text { text: qsTr("Name"); color: tool.theme.default_text_color; font: tool.theme.default_font }
            RecessedTextInput {
                id: nameField
                objectName: "nameField"
                Layout.preferredWidth: tool.prefColumnWidth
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

            Text { text: qsTr("Source File"); color: tool.theme.default_text_color; font: tool.theme.default_font }
            CustomComboBox {
                id: effectChooser
                objectName: "effectChooser"
                Layout.preferredWidth: 200
                textRole: "displayname"
                valueRole: "sfxid"
            }

            Text { text: qsTr("Volume"); color: tool.theme.default_text_color; font: tool.theme.default_font }
            VellCustomSlider {
                id: volumeSlider
                objectName: "volumeSlider"
                Layout.preferredWidth: 200
                from: Levels.minimumVolumePosition
                to: 1.0
                value: 0.5
                sliderStep: 0.01
                zeroMark: Levels.volumeZeroMark
                showZeroMark: true
                customDisplayFunction: function (value) { return Levels.volumeDecibels(value).toFixed(3) }
                customInvertFunction: function (text) { return Levels.positionOfDecibels(text) }

                VellToolTip {
                    objectName: "volumeToolTip"
                    text: "Value: " + Levels.volumeDecibels(volumeSlider.value).toFixed(1) + " dB"
                    delay: 500
                    visible: volumeSlider.hovered || volumeSlider.isFocused
                }
            }

            Text { text: qsTr("Pan"); color: tool.theme.default_text_color; font: tool.theme.default_font }
            VellCustomSlider {
                id: panSlider
                objectName: "panSlider"
                Layout.preferredWidth: 200
                from: 0
                to: 100
                value: 50
                zeroMark: 50
                showZeroMark: true

                VellToolTip {
                    text: "Value: " + panSlider.value.toFixed(2)
                    delay: 500
                    visible: panSlider.hovered || panSlider.isFocused
                }
            }

            Text { text: qsTr("Reverb"); visible: false; color: tool.theme.default_text_color; font: tool.theme.default_font }
            VellCustomSlider {
                id: reverbSlider
                objectName: "reverbSlider"
                visible: false
                Layout.preferredWidth: 200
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

        StandardEditButtons {
            objectName: "editButtons"
            anchors.horizontalCenter: parent.horizontalCenter
            onCancelClicked: tool.cancel()
            onOkayClicked: tool.confirm()
        }

        EventIdLabel {
            objectName: "eventIdLabel"
            width: parent.width
            value: tool.eventId
        }
    }
}
