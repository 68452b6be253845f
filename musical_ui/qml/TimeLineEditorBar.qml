import QtQuick
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The editor bar above the edit lists: one button per edit tool, then edit,
// delete, undo, redo, save and share. It only lays the buttons out and
// reports presses; its controller enables the right-hand buttons.
Item {
    id: root

    property alias editButtonControl: editButton
    property alias deleteButtonControl: deleteButton
    property alias undoButtonControl: undoButton
    property alias redoButtonControl: redoButton
    property alias saveControl: saveButton
    property alias shareControl: shareButton
    property bool enableOsc: true

    signal caesuraButton()
    signal clickButton()
    signal cutButton()
    signal skipButton()
    signal markerButton()
    signal repeatButton()
    signal tempoScaleButton()
    signal transposeButton()
    signal vampButton()
    signal oscButton()
    signal editButton()
    signal deleteButton()
    signal undoButton()
    signal redoButton()
    signal saveButton()
    signal shareButton()

    VellTheme { id: theme }

    height: 56
    implicitHeight: 56

    RowLayout {
        anchors.fill: parent
        spacing: 9

        Text {
            text: "Controls"
            color: theme.light_text_color
            font.pixelSize: 12
            font.bold: true
            horizontalAlignment: Text.AlignRight
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 80
        }
        GraphicButton {
            objectName: "edit_caesura"
            text: "Caesura"
            imageSource: "qrc:/images/edit_caesura.svg"
            toolTip.text: "Add a pause"
            onClicked: root.caesuraButton()
        }
        GraphicButton {
            objectName: "edit_click"
            text: "Click"
            imageSource: "qrc:/images/edit_click.svg"
            toolTip.text: "Change the click resolution of the metronome"
            onClicked: root.clickButton()
        }
        GraphicButton {
            objectName: "edit_cut"
            text: "Cut"
            imageSource: "qrc:/images/cut.svg"
            toolTip.text: "Remove section of the song"
            onClicked: root.cutButton()
        }
        GraphicButton {
            objectName: "edit_marker"
            text: "Marker"
            imageSource: "qrc:/images/edit_marker.svg"
            toolTip.text: "Add a reference note"
            onClicked: root.markerButton()
        }
        GraphicButton {
            objectName: "edit_repeat"
            text: "Repeat"
            imageSource: "qrc:/images/edit_repeat.svg"
            toolTip.text: "Repeat section"
            onClicked: root.repeatButton()
        }
        GraphicButton {
            objectName: "edit_skip"
            text: "Skip"
            imageSource: "qrc:/images/edit_skip.svg"
            toolTip.text: "Jump to the end of a section"
            onClicked: root.skipButton()
        }
        GraphicButton {
            objectName: "edit_tempo"
            text: "Tempo"
            imageSource: "qrc:/images/edit_tempo.svg"
            toolTip.text: "Scale the tempo by a percentage"
            onClicked: root.tempoScaleButton()
        }
        GraphicButton {
            objectName: "edit_transpose"
            text: "Transpose"
            imageSource: "qrc:/images/edit_transpose.svg"
            toolTip.text: "Change the key by half steps"
            onClicked: root.transposeButton()
        }
        GraphicButton {
            objectName: "edit_vamp"
            text: "Vamp"
            imageSource: "qrc:/images/edit_vamp.svg"
            toolTip.text: "Repeat a section indefinitely"
            onClicked: root.vampButton()
        }
        GraphicButton {
            objectName: "edit_osc"
            text: "OSC"
            imageSource: "qrc:/images/lan.svg"
            toolTip.text: "Send an OSC command"
            enabled: root.enableOsc
            onClicked: root.oscButton()
        }
        Rectangle {
            color: "transparent"
            Layout.fillWidth: true
            Layout.preferredHeight: 1
        }
        GraphicButton {
            id: editButton
            objectName: "edit_edit"
            text: "Edit"
            imageSource: "qrc:/images/edit_edit.svg"
            toolTip.text: "Edit the selected event"
            enabled: false
            onClicked: root.editButton()
        }
        GraphicButton {
            id: deleteButton
            objectName: "edit_delete"
            text: "Delete"
            imageSource: "qrc:/images/edit_delete.svg"
            toolTip.text: "Delete the selected event"
            enabled: false
            onClicked: root.deleteButton()
        }
        ColumnLayout {
            Layout.fillHeight: true
            spacing: 4
            GraphicButton {
                id: undoButton
                objectName: "undo"
                text: "Undo"
                showImage: false
                width: 42
                Layout.preferredWidth: 42
                toolTip.text: "Undo the last change"
                enabled: false
                onClicked: root.undoButton()
            }
            GraphicButton {
                id: redoButton
                objectName: "redo"
                text: "Redo"
                showImage: false
                width: 42
                Layout.preferredWidth: 42
                toolTip.text: "Redo the last change"
                enabled: false
                onClicked: root.redoButton()
            }
        }
        GraphicButton {
            id: saveButton
            objectName: "edit_save"
            text: "Save"
            imageSource: "qrc:/images/save.svg"
            toolTip.text: "Save changes to local device only (not shared)"
            enabled: false
            onClicked: root.saveButton()
        }
        GraphicButton {
            id: shareButton
            objectName: "edit_share"
            text: "Share"
            imageSource: "qrc:/images/share.svg"
            toolTip.text: "Save and send changes to cast"
            enabled: false
            onClicked: root.shareButton()
        }
    }
}
