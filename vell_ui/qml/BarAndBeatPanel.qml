import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The position picker of the edit tools: an in bar and beat, for a range also
// an out bar and beat, and for the shift tools a slider that moves the in
// point by ticks. The panel knows nothing of the song: the tool's controller
// fills the pickers, answers the beat-list requests and sets the slider's
// limits. It takes its fonts and colours from the `theme` of its window.
Item {
    id: panel

    property bool hasDuration: true
    property bool hasMicroshift: false
    property bool showSelectAll: false
    property int inMinMicroshift: 0
    property int inMaxMicroshift: 1
    property alias inShift: shiftSlider.value
    property alias inShiftEnabled: shiftSlider.enabled
    property alias inBar: inBarInput.displayText
    property alias inBeat: inBeatInput.displayText
    property alias outBar: outBarInput.displayText
    property alias outBeat: outBeatInput.displayText
    property alias comboBoxWidth: inBarInput.width
    property alias inBarModel: inBarInput.model

    signal inBeatInputUpdateRequest(var index)
    signal outBeatInputUpdateRequest(var index)
    signal inBarInputChanged()
    signal inBeatInputChanged()
    signal outBarInputChanged()
    signal outBeatInputChanged()
    signal pressEnter()

    // The whole song: first listed beat of the first bar to the last beat of
    // the last bar. The controller loads both beat lists on the requests.
    function selectAll() {
        inBarInput.currentIndex = 0
        outBarInput.currentIndex = outBarInput.count - 1
        panel.inBeatInputUpdateRequest(0)
        panel.outBeatInputUpdateRequest(outBarInput.count - 1)
        inBeatInput.currentIndex = 0
        outBeatInput.currentIndex = outBeatInput.count - 1
    }

    width: parent ? parent.width : implicitWidth
    implicitWidth: pickerRow.implicitWidth
    implicitHeight: panelColumn.implicitHeight

    ColumnLayout {
        id: panelColumn
        width: panel.width
        spacing: 15

        RowLayout {
            id: pickerRow
            Layout.alignment: Qt.AlignHCenter
            spacing: 15

            ColumnLayout {
                objectName: "barColumn"
                Layout.preferredWidth: 100
                Layout.alignment: Qt.AlignTop
                spacing: 5

                Text {
                    objectName: "inBarLabel"
                    text: panel.hasDuration ? "In Bar" : "Bar"
                    font: theme.default_font
                    color: theme.default_text_color
                }
                CustomComboBox {
                    id: inBarInput
                    objectName: "inBarInput"
                    width: 100
                    Layout.preferredWidth: 100
                    textRole: "bar"
                    onActivated: (index) => panel.inBeatInputUpdateRequest(index)
                    onCurrentIndexChanged: panel.inBarInputChanged()
                    onEnterPressed: panel.pressEnter()
                }
                Text {
                    objectName: "outBarLabel"
                    text: "Out Bar"
                    Layout.topMargin: 10
                    visible: panel.hasDuration
                    font: theme.default_font
                    color: theme.default_text_color
                }
                CustomComboBox {
                    id: outBarInput
                    objectName: "outBarInput"
                    Layout.preferredWidth: 100
                    textRole: "bar"
                    model: inBarInput.model
                    visible: panel.hasDuration
                    onActivated: (index) => panel.outBeatInputUpdateRequest(index)
                    onCurrentIndexChanged: panel.outBarInputChanged()
                    onEnterPressed: panel.pressEnter()
                }
            }

            ColumnLayout {
                objectName: "beatColumn"
                Layout.preferredWidth: 100
                Layout.alignment: Qt.AlignTop
                spacing: 5

                Text {
                    objectName: "inBeatLabel"
                    text: panel.hasDuration ? "In Beat" : "Beat"
                    font: theme.default_font
                    color: theme.default_text_color
                }
                CustomComboBox {
                    id: inBeatInput
                    objectName: "inBeatInput"
                    Layout.preferredWidth: 100
                    onCurrentIndexChanged: panel.inBeatInputChanged()
                    onEnterPressed: panel.pressEnter()
                }
                Text {
                    objectName: "outBeatLabel"
                    text: "Out Beat"
                    Layout.topMargin: 10
                    visible: panel.hasDuration
                    font: theme.default_font
                    color: theme.default_text_color
                }
                CustomComboBox {
                    id: outBeatInput
                    objectName: "outBeatInput"
                    Layout.preferredWidth: 100
                    visible: panel.hasDuration
                    onCurrentIndexChanged: panel.outBeatInputChanged()
                    onEnterPressed: panel.pressEnter()
                }
            }

            ColumnLayout {
                objectName: "microshiftColumn"
                Layout.preferredWidth: panel.hasMicroshift ? 150 : 0
                Layout.alignment: Qt.AlignTop
                visible: panel.hasMicroshift
                spacing: 5

                Text {
                    objectName: "microshiftLabel"
                    text: "Microshift"
                    font: theme.default_font
                    color: theme.default_text_color
                }
                VellCustomSlider {
                    id: shiftSlider
                    objectName: "inShiftSlider"
                    Layout.preferredWidth: 150
                    from: panel.inMinMicroshift
                    to: panel.inMaxMicroshift
                    value: 0
                    showZeroMark: false

                    VellToolTip {
                        text: "Value: " + Math.round(shiftSlider.value)
                        delay: 500
                        visible: shiftSlider.hovered || shiftSlider.activeFocus
                    }
                }
            }
        }

        FlatButton {
            objectName: "selectAllButton"
            text: "Select All"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 130
            Layout.preferredHeight: 30
            visible: panel.showSelectAll
            onClicked: panel.selectAll()
        }
    }
}
