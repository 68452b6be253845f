import QtQuick
import QtQuick.Layouts
import com.brindlewick.vell_ui

// Pickers for a start bar and beat and an end bar and beat with a "Select
// All" button. The module offers it; no window uses it.
Item {
    id: selector

    property alias startBarModel: startBar.model
    property alias startBeatModel: startBeat.model
    property alias endBarModel: endBar.model
    property alias endBeatModel: endBeat.model

    signal selectAllClicked()

    VellTheme { id: theme }

    implicitWidth: selectorRow.implicitWidth
    implicitHeight: selectorRow.implicitHeight

    RowLayout {
        id: selectorRow
        spacing: 10
        CustomComboBox { id: startBar; objectName: "startBarInput"; textRole: "bar" }
        CustomComboBox { id: startBeat; objectName: "startBeatInput" }
        CustomComboBox { id: endBar; objectName: "endBarInput"; textRole: "bar" }
        CustomComboBox { id: endBeat; objectName: "endBeatInput" }
        FlatButton {
            text: "Select All"
            Layout.preferredWidth: 130
            onClicked: selector.selectAllClicked()
        }
    }
}
