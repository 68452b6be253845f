import QtQuick
import QtQuick.Controls.Basic

// "Event ID:" and the id of the event a tool creates or changes. A click on
// the id copies it to the clipboard and shows "Copied!" for a second; a click
// while the notice shows does not prolong it.
Item {
    id: label

    property string value: ""
    readonly property string shownText: value !== "" ? value : "(none)"

    VellTheme { id: labelTheme }

    implicitWidth: idRow.implicitWidth
    implicitHeight: idRow.implicitHeight

    Row {
        id: idRow
        width: label.width
        spacing: 6

        Text {
            id: caption
            objectName: "eventIdCaption"
            text: "Event ID:"
            font: labelTheme.small_font
            color: labelTheme.dim_text_color
        }
        TextEdit {
            id: idField
            objectName: "eventIdField"
            width: Math.min(implicitWidth, Math.max(0, label.width - caption.width - copiedNotice.implicitWidth - 2 * idRow.spacing))
            text: label.shownText
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font: labelTheme.small_font
            color: labelTheme.dim_text_color
            selectionColor: "transparent"
            selectedTextColor: labelTheme.dim_text_color

            MouseArea {
                id: copyArea
                objectName: "eventIdCopyArea"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: label.copyToClipboard()
            }
            VellToolTip {
                text: "Click to Copy to Clipboard"
                delay: 1000
                timeout: 5000
                visible: copyArea.containsMouse
            }
        }
        Text {
            id: copiedNotice
            objectName: "copiedNotice"
            text: "Copied!"
            font: labelTheme.small_font
            color: labelTheme.dim_text_color
            visible: false
        }
    }

    Timer {
        id: noticeTimer
        objectName: "copiedTimer"
        interval: 1000
        repeat: false
        onTriggered: copiedNotice.visible = false
    }

    function copyToClipboard() {
        idField.selectAll()
        idField.copy()
        copiedNotice.visible = true
        if (!noticeTimer.running)
            noticeTimer.start()
    }
}
