import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The show's output paths (named stage locations) with the device each uses on
// this machine; New Path, Edit, Delete and Close. Its controller fills the list
// and acts on the requests.
Window {
    id: root
    objectName: "outputPathsWindow"

    property alias model: list.model
    property alias currentIndex: list.currentIndex
    property alias showOutputPathTool: pathTool.visible
    property alias deviceList: pathTool.deviceList

    signal newOutputPath()
    signal editOutputPath()
    signal deleteOutputPath()
    signal closeWindow()
    signal createPathRequest(string pathName, string pathDevice)
    signal changePathRequest(string pathName, string pathDevice)

    title: "Output Paths"
    visible: false
    modality: Qt.ApplicationModal
    flags: Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    width: 600
    height: Math.floor(width / 1.618)
    color: theme.default_bg_color

    VellTheme { id: theme }

    OutputPathTool {
        id: pathTool
        transientParent: root
        onCreatePathRequest: (pathName, pathDevice) => root.createPathRequest(pathName, pathDevice)
        onChangePathRequest: (pathName, pathDevice) => root.changePathRequest(pathName, pathDevice)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 15
        spacing: 10

        Item {
            id: header
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            Repeater {
                model: ["Name", "Output Device"]
                Text {
                    x: 10 + index * (header.width - 10) / 2
                    width: (header.width - 10) / 2
                    height: 30
                    verticalAlignment: Text.AlignVCenter
                    text: modelData
                    font.pixelSize: 14
                    color: theme.default_text_header_color
                }
            }
        }

        ListView {
            id: list
            objectName: "outputPathList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            currentIndex: -1
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            highlightMoveDuration: 250
            highlightFollowsCurrentItem: true
            highlight: Rectangle { color: theme.default_selected_color }
            ScrollBar.vertical: CustomScrollBar {
                id: scrollBar
                contentItem: BasicBevel {
                    implicitWidth: 6
                    bgcolor: scrollBar.hovered ? theme.default_bg_color : Qt.lighter(theme.default_bg_color, 0.90)
                }
            }

            Rectangle {
                anchors.fill: parent
                z: -1
                color: Qt.lighter(theme.default_bg_color, 1.25)
            }

            delegate: Item {
                id: row
                objectName: "outputPathRow"
                width: list.width
                height: 30
                readonly property bool current: ListView.isCurrentItem
                Row {
                    anchors.fill: parent
                    Item { width: 10; height: 1 }
                    Text {
                        objectName: "pathNameText"
                        width: list.width / 2
                        height: parent.height
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        text: model.path_name
                        textFormat: Text.PlainText
                        font: theme.default_font
                        color: row.current ? "white" : theme.default_text_color
                    }
                    Text {
                        objectName: "pathDeviceText"
                        width: list.width / 2 - 10
                        height: parent.height
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        text: model.path_device_name
                        textFormat: Text.PlainText
                        font: theme.default_font
                        color: row.current ? "white" : theme.default_text_color
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: list.currentIndex = index
                }
            }
        }

        Text {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: theme.default_text_color
            // Small enough that the text's own line breaks fit the window's width.
            font.pixelSize: 12
            text: "Output paths are used to name a location on the stage where a sound should be played.\nYou can then map that location to a physical speaker specific to the machine you run it on.\nThe named location will be available everywhere, but the output device must be selected on\neach machine you run.\nThat way, you can practice at different locations and still hear your music and sound effects."
        }

        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10
            FlatButton {
                objectName: "newPathButton"
                text: "New Path"
                onClicked: {
                    pathTool.pathName = ""
                    pathTool.pathDeviceIndex = 0
                    pathTool.isEdit = false
                    pathTool.visible = true
                }
            }
            FlatButton {
                objectName: "editPathButton"
                text: "Edit"
                enabled: list.currentIndex !== -1
                onClicked: {
                    pathTool.pathName = root.model.PathName(list.currentIndex)
                    pathTool.selectDevice(root.model.PathDeviceName(list.currentIndex))
                    pathTool.isEdit = true
                    pathTool.visible = true
                }
            }
            FlatButton {
                objectName: "deletePathButton"
                text: "Delete"
                enabled: list.currentIndex !== -1
                onClicked: root.deleteOutputPath()
            }
            FlatButton {
                objectName: "closeButton"
                text: "Close"
                onClicked: root.closeWindow()
            }
        }
    }
}
