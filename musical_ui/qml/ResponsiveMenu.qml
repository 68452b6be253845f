import QtQuick
import QtQuick.Controls
import com.brindlewick.vell_ui

// The application menu: an icon that opens File, Edit, Player, View, Tools and
// Help. Its actions also carry the main window's keyboard shortcuts. The About
// popup and the export dialog are made on their first opening.
Item {
    id: root
    width: 20
    height: 20

    property var imageSource: "qrc:/images/responsive_menu"
    property var imageSize: Qt.size(20, 20)
    property var imageColor: "#D3D3D3"
    property var rootWindow: parent
    // Null until the About popup is first asked for (makeAboutWindow()).
    readonly property alias aboutWindow: aboutLoader.item
    property string baseExportName: "Export"
    property bool canUndo: false
    property bool canRedo: false
    property bool canDelete: true
    property bool canSave: false
    property bool canShare: false
    property bool isAdmin: false
    property string appName: "Application"
    property bool showAudioManager: false
    property bool oscEnabled: true
    property bool showPerformanceEssentials: false
    property string supportCenterUrl: "https://www.brindlewick.com/support-center/"

    signal audioManagerClicked()
    signal midiCommandsClicked()
    signal oscManagerClicked()
    signal aboutClicked()
    signal performanceEssentialsClicked()
    signal changelogManagerOpened()
    signal exportChangelogClicked(url path)
    signal jumpToBarStart()
    signal getLatestLogClicked()
    signal saveClicked()
    signal shareClicked()
    signal playPause()
    signal stop()
    signal continuePlay()
    signal previousMarker()
    signal nextMarker()
    signal previousBar()
    signal nextBar()
    signal outputPaths()
    signal zoomIn()
    signal zoomOut()
    signal selectAll()
    signal deleteSelected()
    signal undo()
    signal redo()

    VellTheme { id: theme }

    // "Cmd" in the shortcuts below stands for the platform's command key:
    // Ctrl everywhere but on macOS.
    function convertShortCutForPlatform(shortcut) {
        if (Qt.platform.os === "windows" || Qt.platform.os === "linux")
            return shortcut.replace(/cmd/gi, "Ctrl")
        return shortcut
    }
    function setAdminPermission(admin) {
        isAdmin = admin
    }
    // A slash in the show's or customer's name cannot lead the proposed name
    // into another folder.
    function openExportDialog() {
        exportDialogLoader.active = true
        exportDialogLoader.item.openInDocuments(root.baseExportName.replace(/\//g, "-") + ".pdf")
    }
    // Makes the About popup (once) and gives it; its controller fills it in.
    function makeAboutWindow() {
        aboutLoader.active = true
        return aboutLoader.item
    }

    Image {
        id: icon
        anchors.fill: parent
        source: root.imageSource
        sourceSize: Qt.size(root.imageSize.width * 2, root.imageSize.height * 2)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        visible: false
    }
    TintOverlay {
        anchors.fill: icon
        source: icon
        color: iconMouse.containsMouse ? Qt.lighter(root.imageColor, 1.65) : root.imageColor
    }
    MouseArea {
        id: iconMouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: topMenu.open()
    }

    VellCustomMenu {
        id: topMenu
        objectName: "topMenu"
        x: icon.x
        y: icon.y + icon.height

        VellCustomMenu {
            title: "File"
            Action {
                text: "Download Latest Log"
                onTriggered: root.getLatestLogClicked()
            }
            VellCustomMenuSeparator {}
            Action {
                text: "View Past Logs..."
                enabled: root.isAdmin
                onTriggered: root.changelogManagerOpened()
            }
            Action {
                text: "Export Event Log..."
                enabled: root.isAdmin
                onTriggered: root.openExportDialog()
            }
            Action {
                objectName: "saveAction"
                text: "Save Edits"
                shortcut: root.convertShortCutForPlatform("Cmd+S")
                enabled: root.isAdmin && root.canSave
                onTriggered: root.saveClicked()
            }
            Action {
                objectName: "shareAction"
                text: "Share Edits"
                enabled: root.isAdmin && root.canShare
                onTriggered: root.shareClicked()
            }
            VellCustomMenuSeparator {}
            Action {
                text: "Quit " + root.appName
                shortcut: root.convertShortCutForPlatform("Cmd+Q")
                onTriggered: root.rootWindow.close()
            }
        }
        VellCustomMenu {
            title: "Edit"
            Action {
                text: "Undo"
                shortcut: root.convertShortCutForPlatform("cmd+z")
                enabled: root.canUndo && root.isAdmin
                onTriggered: root.undo()
            }
            Action {
                text: "Redo"
                shortcut: root.convertShortCutForPlatform("cmd+shift+z")
                enabled: root.canRedo && root.isAdmin
                onTriggered: root.redo()
            }
            VellCustomMenuSeparator {}
            Action {
                text: "Delete"
                shortcut: root.convertShortCutForPlatform("backspace")
                enabled: root.canDelete && root.isAdmin
                onTriggered: root.deleteSelected()
            }
            Action {
                text: "Select All"
                shortcut: root.convertShortCutForPlatform("cmd+a")
                enabled: root.isAdmin
                onTriggered: root.selectAll()
            }
        }
        VellCustomMenu {
            title: "Player"
            Action {
                text: "Play/Pause"
                shortcut: root.convertShortCutForPlatform(" ")
                onTriggered: root.playPause()
            }
            Action {
                text: "Stop"
                shortcut: root.convertShortCutForPlatform("Shift+ ")
                onTriggered: root.stop()
            }
            Action {
                text: "Advance"
                shortcut: root.convertShortCutForPlatform("Right")
                onTriggered: root.continuePlay()
            }
            VellCustomMenuSeparator {}
            Action {
                text: "Jump to Bar..."
                shortcut: root.convertShortCutForPlatform("Cmd+b")
                onTriggered: root.jumpToBarStart()
            }
            Action {
                text: "Previous Marker"
                shortcut: root.convertShortCutForPlatform(",")
                onTriggered: root.previousMarker()
            }
            Action {
                text: "Next Marker"
                shortcut: root.convertShortCutForPlatform(".")
                onTriggered: root.nextMarker()
            }
            Action {
                text: "Previous Bar"
                shortcut: root.convertShortCutForPlatform("Shift+,")
                onTriggered: root.previousBar()
            }
            Action {
                text: "Next Bar"
                shortcut: root.convertShortCutForPlatform("Shift+.")
                onTriggered: root.nextBar()
            }
        }
        VellCustomMenu {
            title: "View"
            Action {
                text: "Zoom In Timeline"
                shortcut: root.convertShortCutForPlatform("=")
                onTriggered: root.zoomIn()
            }
            Action {
                text: "Zoom Out Timeline"
                shortcut: root.convertShortCutForPlatform("-")
                onTriggered: root.zoomOut()
            }
        }
        VellCustomMenu {
            title: "Tools"
            contentWidth: 280
            Action {
                text: "Audio Manager..."
                shortcut: root.convertShortCutForPlatform("Shift+Cmd+G")
                enabled: root.showAudioManager
                onTriggered: root.audioManagerClicked()
            }
            Action {
                text: "MIDI Manager..."
                shortcut: root.convertShortCutForPlatform("Shift+Cmd+M")
                onTriggered: root.midiCommandsClicked()
            }
            Action {
                text: "OSC Manager..."
                shortcut: root.convertShortCutForPlatform("Shift+Cmd+O")
                enabled: root.oscEnabled
                onTriggered: root.oscManagerClicked()
            }
        }
        VellCustomMenu {
            title: "Help"
            contentWidth: 280
            Action {
                text: "About " + root.appName + "..."
                onTriggered: root.aboutClicked()
            }
            Action {
                text: "Performance Essentials..."
                enabled: root.showPerformanceEssentials
                onTriggered: root.performanceEssentialsClicked()
            }
            Action {
                text: "VELL Support Center..."
                onTriggered: Qt.openUrlExternally(root.supportCenterUrl)
            }
        }
    }

    Action {
        text: "Not on Menu, Delete Key"
        shortcut: "Delete"
        enabled: root.canDelete && root.isAdmin
        onTriggered: root.deleteSelected()
    }

    Loader {
        id: exportDialogLoader
        active: false
        source: "ExportLogDialog.qml"
        onLoaded: item.transientParent = root.Window.window
    }
    Connections {
        target: exportDialogLoader.item
        function onAccepted() { root.exportChangelogClicked(exportDialogLoader.item.selectedFile) }
    }

    Loader {
        id: aboutLoader
        anchors.fill: parent
        active: false
        sourceComponent: AboutWindow {
            rootWindow: root.rootWindow
            showAcknowledgments: true
        }
    }
}
