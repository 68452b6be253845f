import QtQuick
import com.brindlewick.vell_ui

// The event log's export dialog. The application menu makes it on its first
// opening: the folder-list module it needs loads with it, not with the main
// window.
//
// Qt 6.4's own dialogs cannot save under a name that does not exist yet
// where the platform has no native dialog; this one is the module's.
SaveFileDialog {
    objectName: "exportDialog"
    title: "Export Event Log"
    nameFilters: ["PDF files (*.pdf)", "All files (*)"]
}
