import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The "Downloading Show" window of the start-up: the download's phase, the total
// progress with its label, Cancel, and the error dialog. Its controller feeds it
// through the signals below and listens to cancel() and downloadErrorAcknowledged().
Window {
    id: root

    property string downloadStatus: "Starting up..."
    // The error dialog is acknowledged once, by OK or by its close button.
    property bool errorAcknowledged: false

    signal cancel()
    signal downloadError(string msg)
    signal progressChanged(real bytesReceived, real total)
    signal totalProgressChanged(real bytesReceived, real total)
    signal statusChanged(string status)
    signal downloadErrorAcknowledged()

    title: "Downloading Show"
    modality: Qt.ApplicationModal
    flags: Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint
    color: theme.default_bg_color
    visible: true

    VellTheme { id: theme }

    FixedWindowSize {
        window: root
        width: 480
        height: content.height + 30
    }

    // "256/512 kB" below a mebibyte of total, "3/40 MB" above; whole units, rounded down.
    function progressLabel(received, total) {
        var unit = total > 1024 * 1024 ? 1024 * 1024 : 1024
        return Math.floor(received / unit) + "/" + Math.max(1, Math.floor(total / unit)) +
               (unit === 1024 ? " kB" : " MB")
    }

    // A close is the operator's Cancel, and the window only hides: closed, it would be the
    // application's last window closed, which ends the program before the main window opens.
    onClosing: (close) => close.accepted = false
    onStatusChanged: (status) => root.downloadStatus = status
    onTotalProgressChanged: (bytesReceived, total) => {
        progressBar.value = total > 0 ? bytesReceived / total : 0
        progressText.text = root.progressLabel(bytesReceived, total)
    }
    onDownloadError: (msg) => {
        errorDialog.text = msg
        errorDialog.visible = true
    }

    Column {
        id: content
        x: 15
        y: 15
        width: parent.width - 30
        spacing: 15

        Rectangle {
            id: panel
            width: parent.width
            height: panelColumn.height + 20
            color: Qt.lighter(theme.default_bg_color, 1.6)
            radius: 3

            Column {
                id: panelColumn
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 10

                RowLayout {
                    width: parent.width
                    Text {
                        text: "Status: "
                        color: theme.default_text_header_color
                        font: theme.default_font
                    }
                    Text {
                        objectName: "statusText"
                        Layout.fillWidth: true
                        text: root.downloadStatus
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: theme.default_text_header_color
                        font: theme.default_font
                    }
                }
                Row {
                    spacing: 10
                    FlatProgressBar {
                        id: progressBar
                        objectName: "progressBar"
                        width: 300
                        value: 0
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        id: progressText
                        objectName: "progressLabel"
                        text: ""
                        color: theme.default_text_color
                        font: theme.default_font
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }

        FlatButton {
            objectName: "cancelButton"
            text: "Cancel"
            isCancel: true
            anchors.horizontalCenter: parent.horizontalCenter
            onClicked: root.cancel()
        }
    }

    FlatDialogWindow {
        id: errorDialog
        objectName: "downloadErrorDialog"
        title: "Error"
        type: "ERROR"
        largerWindow: true

        function acknowledge() {
            if (root.errorAcknowledged)
                return
            root.errorAcknowledged = true
            root.downloadErrorAcknowledged()
        }
        onAccepted: acknowledge()
        // Its close button counts as OK: the operator has seen the error.
        onClosing: acknowledge()
    }
}
