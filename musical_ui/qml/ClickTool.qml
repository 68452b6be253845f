import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import com.brindlewick.vell_ui

// The click tool's window: a range and the click resolution, one of the
// counts the player allows over the range, each shown as its note picture, or
// as its number where there is no picture for it.
EditTool {
    id: root

    property alias barModel: barAndBeatPanel.inBarModel
    property alias inBarModel: barAndBeatPanel.inBarModel
    property alias intValue: clickCountInput.value
    property alias clickCountModel: clickCountInput.model
    property alias clickCountIndex: clickCountInput.currentIndex

    signal changeClickRequest(string startBar, int startBeat, string endBar, int endBeat, int count)
    signal createClickRequest(string startBar, int startBeat, string endBar, int endBeat, int count)
    signal clickToolClosing()
    signal updateAvailableClicks()

    // 2.5 pickers wide, and never narrower than the pickers themselves.
    function calculateWidth() {
        return Math.max(barAndBeatPanel.comboBoxWidth * 2.5, barAndBeatPanel.implicitWidth + 50)
    }
    // The counts drawn as note pictures (images/notehead-<count>.svg); asking for
    // any other picture would only fail.
    readonly property var noteheadCounts: [1, 2, 3, 4, 6, 7, 8, 12, 14, 16, 24, 28, 30, 31, 32]
    function noteImage(count) {
        var text = String(count)
        return noteheadCounts.indexOf(Number(text)) >= 0 ? "qrc:/images/notehead-" + text + ".svg" : ""
    }

    fixedWidth: calculateWidth()
    fixedHeight: mainColumn.implicitHeight + 50
    flags: Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    modality: Qt.ApplicationModal
    title: isEdit ? qsTr('Edit Click Resolution') : qsTr('Change Click Resolution')

    onWindowClosing: root.clickToolClosing()

    Component.onCompleted: clickCountInput.comboControl.focus = true

    Connections {
        target: buttonRow
        function onOkayClicked() {
            var count = Number(clickCountInput.value) || 0
            if (root.isEdit)
                root.changeClickRequest(barAndBeatPanel.inBar, Number(barAndBeatPanel.inBeat),
                                        barAndBeatPanel.outBar, Number(barAndBeatPanel.outBeat), count)
            else
                root.createClickRequest(barAndBeatPanel.inBar, Number(barAndBeatPanel.inBeat),
                                        barAndBeatPanel.outBar, Number(barAndBeatPanel.outBeat), count)
            root.close()
        }
        function onCancelClicked() { root.close() }
    }

    ColumnLayout {
        id: mainColumn
        objectName: "mainColumn"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 25
        spacing: 15

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                buttonRow.cancelClicked()
                event.accepted = true
            } else if (event.key === Qt.Key_Return) {
                buttonRow.okayClicked()
                event.accepted = true
            }
        }

        BarAndBeatPanel {
            id: barAndBeatPanel
            objectName: "barAndBeatPanel"
            hasDuration: true
            Layout.fillWidth: true
            onPressEnter: buttonRow.okayClicked()
            onInBarInputChanged: { root.updateAvailableClicks(); root.inBarChanged() }
            onInBeatInputChanged: { root.updateAvailableClicks(); root.inBeatChanged() }
            onOutBarInputChanged: root.updateAvailableClicks()
            onOutBeatInputChanged: root.updateAvailableClicks()
        }

        Text {
            id: clickCountLabel
            objectName: "clickCountLabel"
            text: qsTr('Click Resolution')
            color: theme.default_text_color
            font.pixelSize: 14
            Layout.alignment: Qt.AlignHCenter
        }

        CustomComboBox {
            id: clickCountInput
            objectName: "clickCountInput"
            property var value: Number(clickCountInput.displayText)
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 100
            mainLabel.visible: false
            onEnterPressed: buttonRow.okayClicked()

            Image {
                id: currentNote
                objectName: "clickCountImage"
                anchors.centerIn: parent
                width: 20
                height: 20
                sourceSize: Qt.size(40, 40)
                fillMode: Image.PreserveAspectFit
                source: root.noteImage(clickCountInput.displayText)
                visible: false
            }
            ColorOverlay {
                objectName: "clickCountPicture"
                anchors.fill: currentNote
                source: currentNote
                color: "#ffffff"
                visible: currentNote.status === Image.Ready
            }
            Text {
                objectName: "clickCountText"
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: clickCountInput.displayText
                font: clickCountInput.font
                color: "white"
                visible: currentNote.status !== Image.Ready
            }

            delegate: ItemDelegate {
                id: countRow
                objectName: "clickCountRow"
                width: clickCountInput.width
                implicitHeight: 40
                padding: 0
                highlighted: clickCountInput.choices.contentItem
                             ? clickCountInput.choices.contentItem.currentIndex === index : false

                contentItem: Rectangle {
                    color: (countRow.highlighted || (countRow.hovered && !clickCountInput.comboControl.arrowSelection))
                           ? Qt.lighter(clickCountInput.default_popup_bg_color, 1.3)
                           : clickCountInput.default_popup_bg_color
                    // The notehead is drawn when the list opens: a bar pick that
                    // changes the counts rebuilds the rows without drawing them.
                    Loader {
                        anchors.centerIn: parent
                        width: 25
                        height: 25
                        active: clickCountInput.choices.visible
                        sourceComponent: Item {
                            Image {
                                id: rowNote
                                objectName: "clickCountRowImage"
                                anchors.fill: parent
                                sourceSize: Qt.size(50, 50)
                                fillMode: Image.PreserveAspectFit
                                smooth: true
                                source: root.noteImage(modelData)
                                visible: false
                            }
                            ColorOverlay {
                                objectName: "clickCountRowPicture"
                                anchors.fill: rowNote
                                source: rowNote
                                color: "#ffffff"
                                visible: rowNote.status === Image.Ready
                            }
                            Text {
                                objectName: "clickCountRowText"
                                anchors.centerIn: parent
                                textFormat: Text.PlainText
                                text: modelData
                                font: clickCountInput.font
                                color: "white"
                                visible: rowNote.status !== Image.Ready
                            }
                        }
                    }
                }
                onClicked: {
                    clickCountInput.currentIndex = index
                    clickCountInput.activated(index)
                    clickCountInput.choices.close()
                }
            }
        }

        StandardEditButtons {
            id: buttonRow
            objectName: "buttonRow"
            Layout.fillWidth: true
        }

        EventIdLabel {
            objectName: "eventIdLabel"
            visible: false
            value: root.eventId
        }
    }
}
