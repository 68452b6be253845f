import QtQuick
import Qt.labs.platform

// The application menu as the platform's native menu bar. The application
// menu's controller can drive one; no window of the program creates it.
MenuBar {
    id: root

    property bool canUndo: false
    property bool canRedo: false
    property bool canDelete: true
    property bool canSave: false
    property bool canShare: false
    property bool isAdmin: false
    property string appName: "Application"
    property bool showAudioManager: true
    property bool oscEnabled: true
    property bool showPerformanceEssentials: false
    property string supportCenterUrl: "https://www.brindlewick.com/support-center/"

    signal getLatestLogClicked()
    signal viewPastLogsClicked()
    signal exportChangelogClicked(url path)
    signal saveClicked()
    signal shareClicked()
    signal undoClicked()
    signal redoClicked()
    signal deleteClicked()
    signal selectAllClicked()
    signal playPauseClicked()
    signal stopClicked()
    signal continuePlayClicked()
    signal jumpToBarClicked()
    signal prevMarkerClicked()
    signal nextMarkerClicked()
    signal prevBarClicked()
    signal nextBarClicked()
    signal zoomInClicked()
    signal zoomOutClicked()
    signal audioManagerClicked()
    signal midiCommandsClicked()
    signal oscManagerClicked()
    signal aboutClicked()
    signal performanceEssentialsClicked()

    Menu {
        title: "&File"
        MenuItem { text: "Download Latest Log"; role: MenuItem.NoRole; onTriggered: root.getLatestLogClicked() }
        MenuSeparator {}
        MenuItem { text: "View Past Logs..."; enabled: root.isAdmin; onTriggered: root.viewPastLogsClicked() }
        MenuItem { text: "Export Event Log..."; enabled: root.isAdmin; onTriggered: exportDialog.open() }
        MenuItem { text: "Save Edits"; shortcut: "Ctrl+S"; enabled: root.isAdmin && root.canSave; onTriggered: root.saveClicked() }
        MenuItem { text: "Share Edits"; enabled: root.isAdmin && root.canShare; onTriggered: root.shareClicked() }
        MenuSeparator {}
        MenuItem { text: "Quit " + root.appName; shortcut: "Ctrl+Q"; role: MenuItem.NoRole; onTriggered: Qt.quit() }
    }
    Menu {
        title: "Edit"
        MenuItem { text: "Undo"; shortcut: "Ctrl+z"; enabled: root.canUndo && root.isAdmin; onTriggered: root.undoClicked() }
        MenuItem { text: "Redo"; shortcut: "Shift+Ctrl+z"; enabled: root.canRedo && root.isAdmin; onTriggered: root.redoClicked() }
        MenuSeparator {}
        MenuItem { text: "Delete"; shortcut: "Backspace"; enabled: root.canDelete && root.isAdmin; onTriggered: root.deleteClicked() }
        MenuItem { text: "Select All"; shortcut: "Ctrl+a"; onTriggered: root.selectAllClicked() }
    }
    Menu {
        title: "Player"
        MenuItem { text: "Play/Pause"; shortcut: " "; onTriggered: root.playPauseClicked() }
        MenuItem { text: "Stop"; shortcut: "Shift+ "; onTriggered: root.stopClicked() }
        MenuItem { text: "Advance"; shortcut: "Right"; onTriggered: root.continuePlayClicked() }
        MenuSeparator {}
        MenuItem { text: "Jump to Bar..."; shortcut: "Ctrl+b"; onTriggered: root.jumpToBarClicked() }
        MenuItem { text: "Previous Marker"; shortcut: ","; onTriggered: root.prevMarkerClicked() }
        MenuItem { text: "Next Marker"; shortcut: "."; onTriggered: root.nextMarkerClicked() }
        MenuItem { text: "Previous Bar"; shortcut: "Shift+,"; onTriggered: root.prevBarClicked() }
        MenuItem { text: "Next Bar"; shortcut: "Shift+."; onTriggered: root.nextBarClicked() }
    }
    Menu {
        title: "View"
        MenuItem { text: "Zoom In Timeline"; shortcut: "="; onTriggered: root.zoomInClicked() }
        MenuItem { text: "Zoom Out Timeline"; shortcut: "-"; onTriggered: root.zoomOutClicked() }
    }
    Menu {
        title: "Tools"
        MenuItem { text: "Audio Manager..."; shortcut: "Shift+Ctrl+G"; role: MenuItem.NoRole; enabled: root.showAudioManager; onTriggered: root.audioManagerClicked() }
        MenuItem { text: "MIDI Manager..."; shortcut: "Shift+Ctrl+M"; role: MenuItem.NoRole; onTriggered: root.midiCommandsClicked() }
        MenuItem { text: "OSC Manager..."; shortcut: "Shift+Ctrl+O"; role: MenuItem.NoRole; enabled: root.oscEnabled; onTriggered: root.oscManagerClicked() }
    }
    Menu {
        title: "Help"
        MenuItem { text: "About " + root.appName + "..."; role: MenuItem.AboutRole; visible: Qt.platform.os === "osx"; onTriggered: root.aboutClicked() }
        MenuItem { text: "About " + root.appName + "..."; role: MenuItem.NoRole; onTriggered: root.aboutClicked() }
        MenuItem { text: "Performance Essentials..."; role: MenuItem.NoRole; enabled: root.showPerformanceEssentials; onTriggered: root.performanceEssentialsClicked() }
        MenuItem { text: "VELL Support Center..."; role: MenuItem.ApplicationSpecificRole; visible: Qt.platform.os === "osx"; onTriggered: Qt.openUrlExternally(root.supportCenterUrl) }
        MenuItem { text: "VELL Support Center..."; role: MenuItem.NoRole; onTriggered: Qt.openUrlExternally(root.supportCenterUrl) }
    }

    FileDialog {
        id: exportDialog
        title: "Export Event Log"
        fileMode: FileDialog.SaveFile
        nameFilters: ["PDF files (*.pdf)", "All files (*)"]
        folder: StandardPaths.writableLocation(StandardPaths.DocumentsLocation)
        onAccepted: root.exportChangelogClicked(file)
    }
}
