import QtQuick
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The output device of the player, chosen from this machine's outputs, and the
// master volume (its slider is kept hidden; the volume in force comes back on OK).
Window {
    id: root
    objectName: "audioManager"
    title: "Audio Manager"
    visible: false
    modality: Qt.ApplicationModal
    flags: Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    color: theme.default_bg_color

    readonly property int margin: 16
    property alias outputDeviceModel: deviceInput.model
    property alias outputDeviceIndex: deviceInput.currentIndex
    property alias outputDeviceValue: deviceInput.currentValue
    property alias outputVolume: volumeInput.value
    property real outputVolumeLinear: 10 ** (25.0 * Math.log(volumeInput.value) / 20.0)

    signal okay()

    VellTheme { id: theme }

    FixedWindowSize {
        window: root
        width: 360
        height: content.implicitHeight + 2 * root.margin
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: root.margin
        spacing: 16
        // Escape cancels from wherever the focus is, as Cancel does.
        focus: true
        Keys.onEscapePressed: root.close()

        Text {
            text: "Audio Output"
            font: theme.heavy_label
            color: theme.light_text_color
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: grid.implicitHeight + 2 * 16
            radius: 3
            color: Qt.lighter(theme.default_bg_color, 1.25)

            GridLayout {
                id: grid
                anchors.fill: parent
                anchors.margins: 16
                columns: 2
                rowSpacing: 16
                columnSpacing: 10

                Text {
                    text: "Device"
                    font: theme.default_font
                    color: theme.default_text_color
                }
                CustomComboBox {
                    id: deviceInput
                    objectName: "outputDeviceInput"
                    Layout.fillWidth: true
                    onEnterPressed: root.okay()
                }

                Item { width: 1; height: 1 }
                Text {
                    objectName: "deviceNote"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: "• Bluetooth devices are not supported\n• Adding or removing an audio device while the application is running may cause stability issues"
                    font: theme.small_font
                    color: theme.dim_text_color
                }

                Text {
                    text: "Volume"
                    visible: false
                    font: theme.default_font
                    color: theme.default_text_color
                }
                VellCustomSlider {
                    id: volumeInput
                    objectName: "volumeInput"
                    visible: false
                    Layout.fillWidth: true
                    from: 0.04076220398
                    to: 1.0
                    sliderStep: 0.01
                    showZeroMark: true
                    zeroMark: 0.7866278611
                    customDisplayFunction: function(value) { return (25.0*Math.log(value)).toFixed(3); }
                    customInvertFunction: function(value) { return Math.exp(parseFloat(value)/25.0); }

                    VellToolTip {
                        delay: 500
                        visible: volumeInput.hovered || volumeInput.isFocused
                        text: "Value: " + (25.0 * Math.log(volumeInput.value)).toFixed(1) + " dB"
                    }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 10
            FlatButton {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: root.close()
            }
            FlatButton {
                objectName: "okButton"
                text: "OK"
                isDefault: true
                onClicked: root.okay()
            }
        }
    }
}
