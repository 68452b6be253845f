import QtQuick
import QtQuick.Controls.Basic

// The flat push button of dialogs and tool windows: blue for the default
// action, red for a cancelling one, grey otherwise.
Button {
    id: control

    VellTheme { id: theme }

    property bool isDefault: false
    property bool isCancel: false
    property bool highVisMode: false
    property color normalColor: isDefault ? "#26a5de" : (isCancel ? "#de2926" : "#525252")
    property color hoverColor: Qt.lighter(normalColor, 1.25)
    property color activeColor: Qt.lighter(normalColor, 0.64)
    property color backgroundColorToUse: enabled ? normalColor : Qt.lighter("#525252", 0.8)
    property alias imageSource: buttonImage.source
    property bool hasImageSource: imageSource.toString() !== ""
    property alias toolTip: tip

    implicitHeight: highVisMode ? 35 : 25
    implicitWidth: contentItem.implicitWidth + (highVisMode ? 35 : 25)
    focusPolicy: Qt.StrongFocus
    font: theme.default_font
    padding: 0

    background: Rectangle {
        objectName: "buttonBackground"
        radius: 3
        color: (control.enabled && (control.hovered || control.activeFocus))
               ? (control.pressed ? control.activeColor : control.hoverColor)
               : control.backgroundColorToUse

        FocusHighlight {
            anchors.fill: parent
            visible: control.activeFocus
        }
    }

    contentItem: Item {
        implicitWidth: contentRow.implicitWidth
        implicitHeight: contentRow.implicitHeight

        Row {
            id: contentRow
            anchors.centerIn: parent
            spacing: 6

            Image {
                id: buttonImage
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                fillMode: Image.PreserveAspectFit
                visible: control.hasImageSource
            }
            Text {
                objectName: "buttonLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: control.enabled ? (control.down ? "silver" : "white") : Qt.lighter("silver", 1.5)
                opacity: control.enabled ? 1.0 : 0.3
            }
        }
    }

    VellToolTip {
        id: tip
        text: ""
        delay: 500
        visible: control.hovered && text !== ""
    }
}
