import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The event-log manager: the local and the server edit-log versions side by side;
// one row of either list can be selected and loaded. While its controller waits
// on the web service ("busy"), "Load Selected" is off.
Window {
    id: root

    property alias localModel: localList.model
    property alias serverModel: serverList.model
    property bool busy: false

    signal loadSelectedLocal(int index)
    signal loadSelectedServer(int index)

    title: "Event Log Manager"
    width: 650
    height: 400
    minimumWidth: 500
    minimumHeight: 300
    flags: Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    modality: Qt.ApplicationModal
    color: theme.default_bg_color
    visible: false

    VellTheme { id: theme }

    // At most one list holds a selection.
    function listWithFocusChanged(isLocal) {
        if (isLocal)
            serverList.index = -1
        else
            localList.index = -1
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 15
        spacing: 10
        // Escape closes the window from wherever the focus is, as its close button does.
        focus: true
        Keys.onEscapePressed: root.close()

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 10

            ChangelogList {
                id: localList
                objectName: "localLogs"
                title: "Local Logs"
                isLocal: true
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                onListHasFocus: (isLocal) => root.listWithFocusChanged(isLocal)
            }
            ChangelogList {
                id: serverList
                objectName: "serverLogs"
                title: "Server Logs"
                isLocal: false
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                onListHasFocus: (isLocal) => root.listWithFocusChanged(isLocal)
            }
        }

        FlatButton {
            objectName: "loadSelectedButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Load Selected"
            font.pixelSize: 14
            enabled: !root.busy && (localList.index > -1 || serverList.index > -1)
            onClicked: {
                if (localList.isSelected())
                    root.loadSelectedLocal(localList.index)
                else
                    root.loadSelectedServer(serverList.index)
            }
        }
    }
}
