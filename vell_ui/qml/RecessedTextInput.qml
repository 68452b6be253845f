import QtQuick
import QtQuick.Controls.Basic

// The single-line text field of the windows, sunk into the surface: focus
// frame, select-all on focus and a right-click Copy/Cut/Paste menu.
Rectangle {
    id: root

    VellTheme { id: theme }

    property alias text: field.text
    property alias textColor: field.color
    property alias editable: field.enabled
    property alias horizontalAlignment: field.horizontalAlignment
    property alias textIndent: field.leftPadding
    property alias font: field.font
    property alias field: field
    property alias backgroundColor: background.color
    property alias rectHeight: root.implicitHeight

    signal editingFinished()
    signal textEdited()

    // Focus given to the frame goes on to the text field.
    function forceActiveFocus() {
        field.forceActiveFocus()
    }

    clip: true
    color: "transparent"
    implicitHeight: field.implicitHeight + 6
    implicitWidth: field.implicitWidth

    onActiveFocusChanged: {
        if (activeFocus && !field.activeFocus)
            field.forceActiveFocus()
    }

    Rectangle {
        id: background
        objectName: "inputBackground"
        anchors.fill: parent
        color: field.enabled ? Qt.lighter(theme.default_bg_color, 1.25)
                             : Qt.lighter(Qt.lighter(theme.default_bg_color, 1.25), 0.8)

        RecessedBevel {}

        Rectangle {
            objectName: "inputFocusFrame"
            anchors.fill: parent
            color: "transparent"
            border.width: 2
            border.color: theme.default_selected_color_intense
            opacity: 0.7
            visible: field.activeFocus
        }
    }

    TextInput {
        id: field
        objectName: "inputField"
        anchors.fill: parent
        leftPadding: 5
        verticalAlignment: TextInput.AlignVCenter
        font: theme.default_font
        color: enabled ? theme.default_text_color : Qt.lighter(theme.default_text_color, 0.8)
        selectionColor: theme.default_selected_color_intense
        selectByMouse: true
        persistentSelection: true
        activeFocusOnTab: true

        onActiveFocusChanged: {
            // Deferred so that a click's own cursor placement does not undo it.
            if (activeFocus)
                Qt.callLater(field.selectAll)
        }
        onEditingFinished: root.editingFinished()
        onTextEdited: root.textEdited()

        MouseArea {
            objectName: "contextMenuArea"
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            enabled: field.enabled
            onClicked: contextMenu.popup(field, 0, 0)
        }
    }

    VellCustomMenu {
        id: contextMenu
        objectName: "contextMenu"

        Action {
            text: "Copy"
            enabled: field.selectedText !== ""
            onTriggered: field.copy()
        }
        Action {
            text: "Cut"
            enabled: field.selectedText !== ""
            onTriggered: field.cut()
        }
        Action {
            text: "Paste"
            onTriggered: field.paste()
        }
    }
}
