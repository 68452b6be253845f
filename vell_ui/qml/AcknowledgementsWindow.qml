import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import QtQuick.Controls.Basic
import com.brindlewick.vell_ui

// The modal window with the acknowledgements text of the product's open-source
// components. Its controller sets acknowledgementText.
Window {
    id: acknowledgementsWindow

    property alias acknowledgementText: textArea.text

    width: 640
    height: 480
    color: theme.default_bg_color
    visible: true
    modality: Qt.ApplicationModal
    flags: Qt.WindowCloseButtonHint | Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint
    title: ""

    VellTheme { id: theme }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 15
        // Escape closes the window from wherever the focus is, as Close does.
        focus: true
        Keys.onEscapePressed: acknowledgementsWindow.close()

        Text {
            objectName: "acknowledgementsPreamble"
            Layout.fillWidth: true
            text: "Brindlewick uses a variety of software components in its code. We acknowledge the following software components and licenses used in our code."
            font: theme.default_font
            color: theme.light_text_color
            wrapMode: Text.WordWrap
        }

        Flickable {
            id: flickable
            objectName: "acknowledgementsFlickable"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            interactive: false
            contentWidth: width
            contentHeight: textArea.implicitHeight

            ScrollBar.vertical: CustomScrollBar {
                id: scrollBar
                objectName: "acknowledgementsScrollBar"
            }

            TextEdit {
                id: textArea
                objectName: "acknowledgementsText"
                width: flickable.width - scrollBar.width
                text: ""
                readOnly: true
                font: theme.default_font
                color: theme.default_text_color
                wrapMode: TextEdit.Wrap
                selectByMouse: true

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.NoButton
                    cursorShape: Qt.IBeamCursor
                }
            }
        }

        FlatButton {
            objectName: "closeButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Close"
            isDefault: true
            onClicked: acknowledgementsWindow.close()
        }
    }
}
