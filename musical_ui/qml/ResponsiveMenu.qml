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
    // Makes the About popup (once) and gives it; its controller fills it in. Its
    // document is named by its address, so that it is not even loaded before.
    function makeAboutWindow() {
        if (!aboutLoader.item)
            aboutLoader.setSource("qrc:/qt/qml/com/brindlewick/vell_ui/qml/AboutWindow.qml",
                                  { rootWindow: root.rootWindow, showAcknowledgments: true })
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
        // A closed menu needs only its actions (they carry the shortcuts): the
        // submenus and their rows wait until the window has shown its first
        // frame, or until the menu opens if that comes sooner.
        onAboutToShow: root.makeSubmenus()
    }
    Connections {
        id: firstFrame
        target: root.rootWindow
        ignoreUnknownSignals: true
        // From the next turn of the event loop, so that nothing waiting on the
        // first frame waits for the menus too.
        function onFrameSwapped() {
            firstFrame.enabled = false
            Qt.callLater(root.makeSubmenus)
        }
    }
    Component { id: submenuComponent; VellCustomMenu {} }
    Component { id: separatorComponent; VellCustomMenuSeparator {} }

    // Each submenu's rows in order; a null is a separator.
    function makeSubmenus() {
        if (topMenu.count > 0) return
        const submenus = [
            { title: "File", rows: [downloadLogAction, null, pastLogsAction, exportLogAction, saveAction,
                                    shareAction, null, quitAction] },
            { title: "Edit", rows: [undoAction, redoAction, null, deleteAction, selectAllAction] },
            { title: "Player", rows: [playPauseAction, stopAction, advanceAction, null, jumpToBarAction,
                                      previousMarkerAction, nextMarkerAction, previousBarAction, nextBarAction] },
            { title: "View", rows: [zoomInAction, zoomOutAction] },
            { title: "Tools", contentWidth: 280, rows: [audioManagerAction, midiManagerAction, oscManagerAction] },
            { title: "Help", contentWidth: 280, rows: [aboutAction, performanceEssentialsAction, supportCenterAction] }
        ]
        for (const submenu of submenus) {
            const properties = { title: submenu.title }
            if (submenu.contentWidth !== undefined) properties.contentWidth = submenu.contentWidth
            const menu = submenuComponent.createObject(topMenu, properties)
            for (const row of submenu.rows) {
                if (row) menu.addAction(row)
                else menu.addItem(separatorComponent.createObject(menu.contentItem))
            }
            root.layOutRows(menu)
            topMenu.addMenu(menu)
        }
        root.layOutRows(topMenu)
    }
    // Rows added to a closed menu are laid out, and take clicks, only from its
    // next polish after it has opened: without this, the first frame of an opened
    // menu would show its rows stacked in one place, and a click could reach the
    // wrong row or none. The second pass lays out the rows that the first one's
    // height brought into view.
    function layOutRows(menu) {
        menu.contentItem.forceLayout()
        menu.contentItem.forceLayout()
    }

    // File
    Action {
        id: downloadLogAction
        text: "Download Latest Log"
        onTriggered: root.getLatestLogClicked()
    }
    Action {
        id: pastLogsAction
        text: "View Past Logs..."
        enabled: root.isAdmin
        onTriggered: root.changelogManagerOpened()
    }
    Action {
        id: exportLogAction
        text: "Export Event Log..."
        enabled: root.isAdmin
        onTriggered: root.openExportDialog()
    }
    Action {
        id: saveAction
        objectName: "saveAction"
        text: "Save Edits"
        shortcut: root.convertShortCutForPlatform("Cmd+S")
        enabled: root.isAdmin && root.canSave
        onTriggered: root.saveClicked()
    }
    Action {
        id: shareAction
        objectName: "shareAction"
        text: "Share Edits"
        enabled: root.isAdmin && root.canShare
        onTriggered: root.shareClicked()
    }
    Action {
        id: quitAction
        text: "Quit " + root.appName
        shortcut: root.convertShortCutForPlatform("Cmd+Q")
        onTriggered: root.rootWindow.close()
    }
    // Edit
    Action {
        id: undoAction
        text: "Undo"
        shortcut: root.convertShortCutForPlatform("cmd+z")
        enabled: root.canUndo && root.isAdmin
        onTriggered: root.undo()
    }
    Action {
        id: redoAction
        text: "Redo"
        shortcut: root.convertShortCutForPlatform("cmd+shift+z")
        enabled: root.canRedo && root.isAdmin
        onTriggered: root.redo()
    }
    Action {
        id: deleteAction
        text: "Delete"
        shortcut: root.convertShortCutForPlatform("backspace")
        enabled: root.canDelete && root.isAdmin
        onTriggered: root.deleteSelected()
    }
    Action {
        id: selectAllAction
        text: "Select All"
        shortcut: root.convertShortCutForPlatform("cmd+a")
        enabled: root.isAdmin
        onTriggered: root.selectAll()
    }
    // Player
    Action {
        id: playPauseAction
        text: "Play/Pause"
        shortcut: root.convertShortCutForPlatform(" ")
        onTriggered: root.playPause()
    }
    Action {
        id: stopAction
        text: "Stop"
        shortcut: root.convertShortCutForPlatform("Shift+ ")
        onTriggered: root.stop()
    }
    Action {
        id: advanceAction
        text: "Advance"
        shortcut: root.convertShortCutForPlatform("Right")
        onTriggered: root.continuePlay()
    }
    Action {
        id: jumpToBarAction
        text: "Jump to Bar..."
        shortcut: root.convertShortCutForPlatform("Cmd+b")
        onTriggered: root.jumpToBarStart()
    }
    Action {
        id: previousMarkerAction
        text: "Previous Marker"
        shortcut: root.convertShortCutForPlatform(",")
        onTriggered: root.previousMarker()
    }
    Action {
        id: nextMarkerAction
        text: "Next Marker"
        shortcut: root.convertShortCutForPlatform(".")
        onTriggered: root.nextMarker()
    }
    Action {
        id: previousBarAction
        text: "Previous Bar"
        shortcut: root.convertShortCutForPlatform("Shift+,")
        onTriggered: root.previousBar()
    }
    Action {
        id: nextBarAction
        text: "Next Bar"
        shortcut: root.convertShortCutForPlatform("Shift+.")
        onTriggered: root.nextBar()
    }
    // View
    Action {
        id: zoomInAction
        text: "Zoom In Timeline"
        shortcut: root.convertShortCutForPlatform("=")
        onTriggered: root.zoomIn()
    }
    Action {
        id: zoomOutAction
        text: "Zoom Out Timeline"
        shortcut: root.convertShortCutForPlatform("-")
        onTriggered: root.zoomOut()
    }
    // Tools
    Action {
        id: audioManagerAction
        text: "Audio Manager..."
        shortcut: root.convertShortCutForPlatform("Shift+Cmd+G")
        enabled: root.showAudioManager
        onTriggered: root.audioManagerClicked()
    }
    Action {
        id: midiManagerAction
        text: "MIDI Manager..."
        shortcut: root.convertShortCutForPlatform("Shift+Cmd+M")
        onTriggered: root.midiCommandsClicked()
    }
    Action {
        id: oscManagerAction
        text: "OSC Manager..."
        shortcut: root.convertShortCutForPlatform("Shift+Cmd+O")
        enabled: root.oscEnabled
        onTriggered: root.oscManagerClicked()
    }
    // Help
    Action {
        id: aboutAction
        text: "About " + root.appName + "..."
        onTriggered: root.aboutClicked()
    }
    Action {
        id: performanceEssentialsAction
        text: "Performance Essentials..."
        enabled: root.showPerformanceEssentials
        onTriggered: root.performanceEssentialsClicked()
    }
    Action {
        id: supportCenterAction
        text: "VELL Support Center..."
        onTriggered: Qt.openUrlExternally(root.supportCenterUrl)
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
    }
}
