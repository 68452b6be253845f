import QtQuick
import com.brindlewick.vell_ui

// A multi-line text editor sunk into the surface.
Rectangle {
    id: root

    VellTheme { id: theme }

    property alias text: editor.text
    property alias editable: editor.enabled
    property alias horizontalAlignment: editor.horizontalAlignment
    property alias textIndent: editor.leftPadding

    signal editingFinished()
    signal textEdited()

    function forceActiveFocus() {
        editor.forceActiveFocus()
    }

    color: Qt.lighter(theme.default_bg_color, 1.25)
    implicitWidth: editor.implicitWidth
    implicitHeight: editor.implicitHeight

    RecessedBevel {}

    TextEdit {
        id: editor
        objectName: "areaEditor"
        anchors.fill: parent
        color: theme.default_text_color
        font: theme.default_font
        verticalAlignment: TextEdit.AlignTop
        clip: true
        selectByMouse: true
        focus: true

        onActiveFocusChanged: {
            if (activeFocus)
                selectAll()
        }
        onEditingFinished: root.editingFinished()
        // TextEdit has no signal for the user's own edits; a change made while
        // the editor holds the focus is the user's.
        onTextChanged: {
            if (activeFocus)
                root.textEdited()
        }
    }
}
