import QtQuick
import Qt.labs.platform as Platform
import com.brindlewick.vell_ui

// The event log's export dialog. The application menu makes it on its first
// opening: the folder-list and platform modules it needs load with it, not
// with the main window.
//
// Qt 6.4's own dialogs cannot save under a name that does not exist yet
// where the platform has no native dialog; this one is the module's.
SaveFileDialog {
    objectName: "exportDialog"
    title: "Export Event Log"
    nameFilters: ["PDF files (*.pdf)", "All files (*)"]

    // Opens in the Documents folder, or in the home folder where there is none
    // (no folder is made).
    function openInDocuments(proposedName) {
        var documents = Platform.StandardPaths.locate(Platform.StandardPaths.DocumentsLocation, "",
                                                      Platform.StandardPaths.LocateDirectory)
        var folder = String(documents) !== ""
                ? documents : Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation)
        openAt(folder, proposedName)
    }
}
