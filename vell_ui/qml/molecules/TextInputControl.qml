import QtQuick
import QtQuick.Controls.Basic
import com.brindlewick.vell_ui

// A label over a full-width recessed text field.
Item {
    id: root

    VellTheme { id: vellTheme }

    property alias text: label.text
    property alias value: input.text
    property alias theme: vellTheme
    property alias field: input.field
    property int spacing: 5
    property int fontSize: 16
    property alias hasFocus: root.focus

    implicitHeight: label.implicitHeight + spacing + input.implicitHeight
    implicitWidth: label.implicitWidth + input.implicitWidth

    onHasFocusChanged: {
        if (hasFocus)
            input.forceActiveFocus()
    }

    Label {
        id: label
        objectName: "controlLabel"
        width: parent.width
        text: qsTr("Label")
        color: vellTheme.default_text_color
        font.pixelSize: root.fontSize
    }
    RecessedTextInput {
        id: input
        objectName: "controlField"
        anchors.top: label.bottom
        anchors.topMargin: root.spacing
        width: parent.width
        onTextEdited: root.textChanged()
    }
}
