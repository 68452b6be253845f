import QtQuick
import QtQuick.Controls.Basic
import com.brindlewick.vell_ui

// The small raised tool button with an icon over a 9-pixel caption. It reads
// the theme of the document that holds it.
Item {
    id: root

    property alias text: label.text
    property alias imageSource: image.source
    property alias imageSourceSize: image.sourceSize
    property bool showImage: true
    property bool hasImageSource: imageSource.toString() !== ""
    property int offsetSize: 2
    property alias toolTip: tip

    signal clicked()

    width: 64
    height: (showImage && hasImageSource) ? 42 : 18

    Button {
        id: innerButton
        width: root.width
        height: root.height
        x: pressed ? root.offsetSize : 0
        y: pressed ? root.offsetSize : 0
        focusPolicy: Qt.TabFocus
        padding: 0

        onClicked: root.clicked()
        Keys.onReturnPressed: (event) => {
            root.clicked()
            event.accepted = true
        }

        contentItem: Item {
            Column {
                anchors.centerIn: parent
                width: parent.width
                height: parent.height
                spacing: 0

                Image {
                    id: image
                    width: 18
                    height: visible ? 18 : 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    clip: true
                    opacity: root.enabled ? 1.0 : 0.3
                    visible: root.hasImageSource && root.showImage
                }
                Text {
                    id: label
                    objectName: "graphicButtonLabel"
                    width: parent.width
                    height: image.visible ? parent.height - image.height : parent.height
                    font.pixelSize: 9
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: root.enabled ? (innerButton.hovered ? "white" : "silver") : "#666666"
                }
            }
        }

        background: Rectangle {
            objectName: "graphicButtonBackground"
            color: {
                if (!root.enabled)
                    return Qt.lighter(theme.default_bg_color, 1.35)
                if (innerButton.pressed || innerButton.hovered)
                    return Qt.lighter(theme.default_bg_color, 1.3)
                return theme.default_bg_color
            }

            FocusHighlight {
                anchors.fill: parent
                visible: innerButton.activeFocus
            }
            BasicBevel {
                bevel_width: 1
            }
        }

        VellToolTip {
            id: tip
            text: ""
            delay: 500
            visible: innerButton.hovered && text !== ""
        }
    }

    SoftDropShadow {
        anchors.fill: innerButton
        source: innerButton
        z: -1
        radius: 8.0
        samples: 16
        color: "#66000000"
        horizontalOffset: innerButton.pressed ? 0 : root.offsetSize
        verticalOffset: innerButton.pressed ? 0 : root.offsetSize
    }
}
