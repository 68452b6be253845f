import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Qt.labs.folderlistmodel
import com.brindlewick.vell_ui

// A save dialog in the module's look: the folders and the files of the chosen
// type in one folder, hidden ones left out (a double click or Return opens a
// folder, "Up" goes to the one above), a name, the file types and Save. Any
// existing folder and any new name are taken; a file that exists, listed or
// not, is replaced only after the user confirms; a name taken by anything else
// (a pipe, a socket, a device) is refused with the reason. The chosen type's
// extension is added to a name that does not end in it (in any case). Save
// reports the file in selectedFile and accepted(); Cancel, Escape and closing
// report nothing.
Window {
    id: dialog

    VellTheme { id: theme }

    property var nameFilters: ["All files (*)"]
    property alias selectedNameFilterIndex: typeBox.currentIndex
    property string folderPath: "/"
    property alias fileName: nameField.text
    property url selectedFile: ""
    property alias reason: reasonText.text

    signal accepted()

    // Opens in the folder (a file URL) with the name proposed; every opening
    // starts afresh.
    function openAt(startFolder, proposedName) {
        folderPath = localPath(startFolder)
        proposedFileName = proposedName
        nameField.text = proposedName
        typeBox.currentIndex = 0
        reason = ""
        replacePanel.visible = false
        show()
        raise()
        requestActivate()
        nameField.forceActiveFocus()
    }

    property string proposedFileName: ""

    function localPath(url) {
        var path = decodeURIComponent(String(url).replace(/^file:\/\//, ""))
        return path.length > 1 && path.endsWith("/") ? path.substring(0, path.length - 1) : path
    }
    // A file URL of a local path, every path segment escaped.
    function fileUrl(path) {
        return "file://" + path.split("/").map(encodeURIComponent).join("/")
    }
    function childPath(name) {
        return (folderPath === "/" ? "" : folderPath) + "/" + name
    }
    function parentPath() {
        var cut = folderPath.lastIndexOf("/")
        return cut <= 0 ? "/" : folderPath.substring(0, cut)
    }
    function openFolder(path) {
        folderPath = path
        reason = ""
        folderList.currentIndex = -1
    }
    // The patterns and the extension of a type entry such as "PDF files (*.pdf)".
    function patterns(filter) {
        var inside = /\(([^)]*)\)/.exec(filter || "")
        return inside ? inside[1].trim().split(/\s+/) : ["*"]
    }
    function extensionOf(filter) {
        var pattern = patterns(filter)[0]
        return /^\*\.[^*?]+$/.test(pattern) ? pattern.substring(2) : ""
    }
    function finalName() {
        var name = nameField.text
        var extension = extensionOf(nameFilters[typeBox.currentIndex])
        var ending = "." + extension.toLowerCase()
        return extension !== "" && !name.toLowerCase().endsWith(ending) ? name + "." + extension : name
    }
    // What takes a name in the folder, in the reason a save is refused.
    readonly property var takenBy: ({
        "pipe": "a named pipe",
        "socket": "a socket",
        "device": "a device",
        "link": "a link that leads nowhere",
        "other": "an entry that is not a file"
    })

    function save() {
        var name = nameField.text
        if (name === "")
            return
        if (name.indexOf("/") >= 0) {
            reason = "A name cannot hold \u201C/\u201D: open its folder in the list."
            return
        }
        if (name === "." || name === "..") {
            if (name === "..")
                openFolder(parentPath())
            nameField.text = proposedFileName
            return
        }
        // One look at the entry the name takes, none at the rest of the folder.
        // A folder opens, even where the type would add its extension to the
        // name ("Reports" under "*.pdf").
        var target = finalName()
        var kind = FileEntries.kindOf(childPath(target))
        if (target !== name && kind !== "folder" && FileEntries.kindOf(childPath(name)) === "folder") {
            target = name
            kind = "folder"
        }
        if (kind === "folder") {
            openFolder(childPath(target))
            nameField.text = proposedFileName
            return
        }
        if (kind === "file") {
            replaceQuestion.text = "\u201C" + target + "\u201D already exists in this folder. Replace it?"
            replacePanel.visible = true
            replaceButton.forceActiveFocus()
            return
        }
        if (kind !== "none") {
            reason = "\u201C" + target + "\u201D is taken by " + takenBy[kind] + " in this folder: choose another name."
            return
        }
        finish(target)
    }
    function finish(target) {
        selectedFile = fileUrl(childPath(target))
        replacePanel.visible = false
        close()
        accepted()
    }
    // Back to the name, which the question's buttons had taken the keys from.
    function keepName() {
        replacePanel.visible = false
        nameField.forceActiveFocus()
    }

    // The rows the list shows, and only those: the folders and the files of the
    // chosen type, no hidden entry. A fresh model per folder: a model whose
    // folder changes reports its former folder's entries as read for a while.
    property var entries: null
    onFolderPathChanged: {
        if (entries)
            entries.destroy()
        entries = entriesComponent.createObject(dialog, { folder: fileUrl(folderPath) })
    }
    Component {
        id: entriesComponent
        FolderListModel {
            showHidden: false
            showDotAndDotDot: false
            showDirsFirst: true
            sortCaseSensitive: false
            caseSensitive: false
            nameFilters: dialog.patterns(dialog.nameFilters[typeBox.currentIndex])
        }
    }

    title: "Save"
    visible: false
    modality: Qt.ApplicationModal
    flags: Qt.CustomizeWindowHint | Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    color: theme.default_bg_color

    FixedWindowSize {
        window: dialog
        width: 560
        height: content.implicitHeight + 2 * 16
    }

    ColumnLayout {
        id: content
        objectName: "saveDialogContent"
        x: 16
        y: 16
        width: dialog.width - 2 * 16
        spacing: 10
        enabled: !replacePanel.visible

        Keys.onEscapePressed: dialog.close()

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            FlatButton {
                objectName: "upButton"
                text: "Up"
                enabled: dialog.folderPath !== "/"
                onClicked: dialog.openFolder(dialog.parentPath())
            }
            Text {
                objectName: "folderPathText"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: dialog.folderPath
                font: theme.default_font
                color: theme.light_text_color
                elide: Text.ElideLeft
            }
        }

        ListView {
            id: folderList
            objectName: "folderList"
            Layout.fillWidth: true
            Layout.preferredHeight: 240
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            activeFocusOnTab: true
            currentIndex: -1
            model: dialog.entries

            Rectangle {
                parent: folderList
                anchors.fill: parent
                z: -5
                color: Qt.lighter(theme.default_bg_color, 1.25)
            }
            ScrollBar.vertical: CustomScrollBar {}

            Keys.onReturnPressed: {
                if (currentIndex < 0)
                    return
                if (dialog.entries.get(currentIndex, "fileIsDir"))
                    dialog.openFolder(dialog.entries.get(currentIndex, "filePath"))
                else
                    nameField.text = dialog.entries.get(currentIndex, "fileName")
            }

            delegate: Rectangle {
                id: entry
                objectName: "folderEntry"
                width: ListView.view ? ListView.view.width - 20 : 0
                height: 26
                color: ListView.isCurrentItem ? theme.default_selected_color : "transparent"

                Text {
                    objectName: "folderEntryText"
                    x: 10
                    width: parent.width - 20
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: fileIsDir ? fileName + "/" : fileName
                    font: theme.default_font
                    color: fileIsDir ? theme.light_text_color : theme.default_text_color
                    elide: Text.ElideRight
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        folderList.currentIndex = index
                        folderList.forceActiveFocus()
                        if (!fileIsDir)
                            nameField.text = fileName
                    }
                    onDoubleClicked: if (fileIsDir) dialog.openFolder(filePath)
                }
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 10
            rowSpacing: 10

            Text {
                text: "Name"
                font: theme.default_font
                color: theme.default_text_color
            }
            RecessedTextInput {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                Keys.onReturnPressed: dialog.save()
                Keys.onEnterPressed: dialog.save()
                onTextEdited: dialog.reason = ""
            }

            Item { width: 1; height: 1; visible: reasonText.visible }
            Text {
                id: reasonText
                objectName: "nameReason"
                visible: text !== ""
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: theme.small_font
                color: "#FF5757"
            }

            Text {
                text: "Type"
                font: theme.default_font
                color: theme.default_text_color
            }
            CustomComboBox {
                id: typeBox
                objectName: "typeBox"
                Layout.fillWidth: true
                model: dialog.nameFilters
                onEnterPressed: dialog.save()
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 10
            FlatButton {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: dialog.close()
            }
            FlatButton {
                objectName: "saveButton"
                text: "Save"
                isDefault: true
                enabled: nameField.text !== ""
                onClicked: dialog.save()
            }
        }
    }

    // The question before a file is replaced, over the dialog's own controls.
    Rectangle {
        id: replacePanel
        objectName: "replacePanel"
        visible: false
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)

        Keys.onEscapePressed: dialog.keepName()

        Rectangle {
            anchors.centerIn: parent
            width: parent.width - 80
            height: question.implicitHeight + 2 * 16
            color: theme.default_bg_color_popup

            ColumnLayout {
                id: question
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 16
                Text {
                    id: replaceQuestion
                    objectName: "replaceQuestion"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: theme.default_font
                    color: theme.light_text_color
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    spacing: 10
                    FlatButton {
                        objectName: "keepButton"
                        text: "Cancel"
                        onClicked: dialog.keepName()
                    }
                    FlatButton {
                        id: replaceButton
                        objectName: "replaceButton"
                        text: "Replace"
                        isDefault: true
                        onClicked: dialog.finish(dialog.finalName())
                        Keys.onReturnPressed: dialog.finish(dialog.finalName())
                    }
                }
            }
        }
    }
}
