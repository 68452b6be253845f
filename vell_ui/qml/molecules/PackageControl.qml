import QtQuick
import QtQuick.Controls.Basic
import com.brindlewick.vell_ui

// An action button, a switch and the switch's label in one row.
Item {
    id: root

    VellTheme { id: vellTheme }

    property string toggleText: ""
    property string buttonText: qsTr("Package")
    property alias toggled: toggleSwitch.checked
    property alias fontSize: label.font.pixelSize
    property alias toggle: toggleSwitch
    property alias button: actionButton
    property real spacing: 5

    signal clicked()

    implicitHeight: actionButton.implicitHeight + toggleSwitch.implicitHeight
    implicitWidth: actionButton.implicitWidth + toggleSwitch.implicitWidth

    FlatButton {
        id: actionButton
        objectName: "packageButton"
        x: root.spacing
        width: 80
        anchors.verticalCenter: parent.verticalCenter
        text: root.buttonText
        onClicked: root.clicked()
        Keys.onReturnPressed: (event) => {
            root.clicked()
            event.accepted = true
        }
    }
    Switch {
        id: toggleSwitch
        objectName: "packageSwitch"
        anchors.left: actionButton.right
        anchors.leftMargin: root.spacing
        anchors.verticalCenter: parent.verticalCenter
        scale: activeFocus ? 0.75 : 0.65
        Keys.onReturnPressed: (event) => {
            toggleSwitch.toggle()
            event.accepted = true
        }
    }
    Label {
        id: label
        objectName: "packageLabel"
        anchors.left: toggleSwitch.right
        anchors.leftMargin: root.spacing
        anchors.verticalCenter: parent.verticalCenter
        text: root.toggleText
        color: vellTheme.default_text_color
    }
}
