import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// The About popup: logo, version, build tag and the Acknowledgments and Close
// buttons. The menu opens it with open().
Item {
    id: aboutItem

    anchors.fill: parent

    VellTheme { id: theme }

    property var rootWindow: parent
    property string version: "See Installation File for Version Info"
    property string versionIdentifier: ""
    property alias logoSource: logo.source
    property bool showAcknowledgments: true
    property var textColor: "#C3C3C3"
    property var innerBorderColor: Qt.lighter(theme.default_bg_color, 1.25)
    property var outerBorderColor: Qt.lighter(theme.default_bg_color, 1.5)

    signal acknowledgementsClicked()

    function open() {
        popup.open()
    }

    Popup {
        id: popup
        objectName: "aboutPopup"

        readonly property real hostWidth: aboutItem.rootWindow ? aboutItem.rootWindow.width : aboutItem.width
        readonly property real hostHeight: aboutItem.rootWindow ? aboutItem.rootWindow.height : aboutItem.height

        modal: true
        focus: true
        width: 525
        height: contentColumn.height + 60
        padding: 30
        margins: 30
        x: (hostWidth - 525) * 0.5
        y: (hostHeight - height) * 0.5

        onOpened: popup.forceActiveFocus()

        T.Overlay.modal: Rectangle {
            color: "#88000000"
        }

        background: Rectangle {
            objectName: "aboutBackground"
            color: theme.default_bg_color
            border.width: 1
            border.color: aboutItem.outerBorderColor
            radius: 25

            Rectangle {
                anchors.fill: parent
                anchors.margins: 1
                color: "transparent"
                border.width: 1
                border.color: aboutItem.innerBorderColor
                radius: 25
            }
        }

        Column {
            id: contentColumn
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 15

            Item {
                width: contentColumn.width
                height: 125

                Image {
                    id: logo
                    objectName: "aboutLogo"
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    mipmap: true
                }
            }
            Column {
                width: contentColumn.width
                spacing: 2

                Text {
                    objectName: "aboutVersion"
                    width: parent.width
                    text: "Version " + aboutItem.version
                    font.pixelSize: 16
                    color: aboutItem.textColor
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignTop
                }
                Text {
                    objectName: "aboutVersionIdentifier"
                    width: parent.width
                    text: aboutItem.versionIdentifier
                    font.pixelSize: 16
                    font.italic: true
                    color: aboutItem.textColor
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignTop
                }
            }
            Row {
                id: buttonRow
                spacing: 15
                bottomPadding: implicitHeight / 4

                FlatButton {
                    objectName: "acknowledgementsButton"
                    text: "Acknowledgments"
                    onClicked: aboutItem.acknowledgementsClicked()
                }
                FlatButton {
                    objectName: "closeButton"
                    text: "Close"
                    onClicked: popup.close()
                }
            }
        }
    }
}
