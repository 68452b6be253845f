import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The square icon button of the transport bar: a host-driven on state, an
// optional blue icon tint, a glow that pulses while the host asks, a hold-menu
// arrow and press-and-hold.
Button {
    id: control

    VellTheme { id: theme }

    property var imageSource
    property var toggledOnImageSource
    property bool toggled: false
    property bool colorToggledOn: false
    property bool radiant: false
    // Whether a shown glow pulses; a glow that does not keeps a steady colour.
    property bool pulsing: true
    property bool showDownChevron: false
    property bool showText: false
    property color textColor: "silver"
    property int pressOffsetX: 2
    property int pressOffsetY: 4
    property int shortPressAndHoldDelay: 500
    property alias toolTip: tip

    signal shortPressAndHold()

    implicitHeight: 52
    implicitWidth: implicitHeight
    focusPolicy: Qt.TabFocus
    font: theme.default_font
    padding: 0

    readonly property url shownImageSource: {
        if (toggled && toggledOnImageSource !== undefined && toggledOnImageSource !== null
                && String(toggledOnImageSource) !== "")
            return toggledOnImageSource
        return imageSource !== undefined && imageSource !== null ? imageSource : ""
    }

    Timer {
        id: holdTimer
        interval: control.shortPressAndHoldDelay
        repeat: false
        onTriggered: control.shortPressAndHold()
    }
    onPressed: holdTimer.restart()
    onReleased: holdTimer.stop()
    onCanceled: holdTimer.stop()

    Keys.onReturnPressed: (event) => {
        control.clicked()
        event.accepted = true
    }

    background: Item {
        implicitWidth: 52
        implicitHeight: 52

        Rectangle {
            id: gradientRect
            objectName: "bubbleBackground"
            anchors.fill: parent
            gradient: Gradient {
                GradientStop {
                    position: 0.0
                    color: {
                        if (!control.enabled)
                            return "#181818"
                        if (control.pressed)
                            return Qt.lighter(Qt.lighter("#181818", 0.4), 1.5)
                        if (control.hovered)
                            return Qt.lighter(Qt.lighter("#181818", 0.6), 1.5)
                        return Qt.lighter("black", 1.5)
                    }
                }
                GradientStop {
                    position: 1.0
                    color: (control.enabled && control.pressed)
                           ? Qt.lighter(Qt.lighter("#282828", 0.8), 1.5)
                           : Qt.lighter("#222222", 1.5)
                }
            }
        }
        FocusHighlight {
            anchors.fill: parent
            visible: control.activeFocus
        }
        HueTint {
            id: glow
            objectName: "glow"
            anchors.fill: parent
            source: gradientRect
            hue: 0.547
            saturation: 0.87
            lightness: 0.10
            visible: control.radiant && control.enabled

            // The pulse runs only while the glow shows and the host wants it: a hidden
            // or resting glow draws nothing new. A resting glow keeps its first colour.
            readonly property bool pulsing: visible && control.pulsing
            onPulsingChanged: {
                if (pulsing)
                    return
                hue = 0.547
                lightness = 0.10
            }

            SequentialAnimation on hue {
                loops: Animation.Infinite
                running: glow.pulsing
                NumberAnimation { to: 0.547; duration: 800 }
                NumberAnimation { to: 0.58; duration: 800 }
            }
            SequentialAnimation on lightness {
                loops: Animation.Infinite
                running: glow.pulsing
                NumberAnimation { to: 0.35; duration: 800 }
                NumberAnimation { to: 0.10; duration: 800 }
                NumberAnimation { to: 0.16; duration: 800 }
                NumberAnimation { to: 0.05; duration: 800 }
            }
        }
    }

    contentItem: ColumnLayout {
        width: control.width
        height: control.height
        spacing: 0

        Item { Layout.fillHeight: true }
        Item {
            id: iconCell
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: control.pressed ? control.pressOffsetX : 0
            Layout.topMargin: control.pressed ? control.pressOffsetY : 0

            Image {
                id: icon
                objectName: "bubbleIcon"
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                source: control.shownImageSource
                opacity: (control.enabled && !control.pressed) ? 1.0 : 0.5
            }
            HueTint {
                objectName: "toggledTint"
                anchors.fill: icon
                source: icon
                hue: 0.547
                saturation: 0.82
                lightness: -0.3
                visible: control.toggled && control.colorToggledOn && control.enabled
            }
        }
        Text {
            Layout.fillWidth: true
            visible: control.showText
            text: control.text
            font: theme.default_font
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            opacity: control.enabled ? 1.0 : 0.3
            color: control.down ? Qt.lighter(control.textColor, 0.75) : control.textColor
        }
        Item { Layout.fillHeight: true }
    }

    Image {
        objectName: "downChevron"
        source: "qrc:/images/arrow_drop_down.svg"
        fillMode: Image.PreserveAspectFit
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: control.pressed ? control.pressOffsetX : control.pressOffsetX + 3
        anchors.bottomMargin: control.pressed ? control.pressOffsetY : control.pressOffsetY + 3
        opacity: (control.enabled && !control.pressed) ? 1.0 : 0.5
        visible: control.showDownChevron
    }

    VellToolTip {
        id: tip
        text: ""
        delay: 500
        visible: control.hovered && text !== ""
    }
}
