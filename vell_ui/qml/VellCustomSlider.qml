import QtQuick
import QtQuick.Controls.Basic
import com.brindlewick.vell_ui

// A horizontal slider with a blue fill, an optional zero mark that the value
// snaps to, arrow-key steps of its own size, Alt + right click to reset and a
// right-click popup for typing an exact value.
Slider {
    id: control

    VellTheme { id: theme }

    property real zeroMark: 0.5
    property int zeroMarkWidth: 2
    property bool showZeroMark: true
    property string barFillColor: "#26a5de"
    property real snapTolerance: 0.03
    property real step: 5.0
    property alias sliderStep: control.step
    property alias isFocused: control.activeFocus
    property var customDisplayFunction: function (value) {
        return Number(value).toFixed(3)
    }
    property var customInvertFunction: function (text) {
        return parseFloat(text)
    }

    function snapToZeroMark() {
        if (showZeroMark && Math.abs(value - zeroMark) / (to - from) < snapTolerance)
            value = zeroMark
    }

    function applyTypedValue() {
        var typed = customInvertFunction(valueInput.text)
        if (typeof typed === "number" && !isNaN(typed))
            value = typed
        valuePopup.close()
        control.moved()
    }

    from: 0
    to: 1
    value: 0.5
    orientation: Qt.Horizontal
    focusPolicy: Qt.StrongFocus

    onMoved: snapToZeroMark()

    Keys.onRightPressed: (event) => {
        control.value = Math.min(control.value + control.step, control.to)
        control.moved()
        event.accepted = true
    }
    Keys.onLeftPressed: (event) => {
        control.value = Math.max(control.value - control.step, control.from)
        control.moved()
        event.accepted = true
    }

    background: Rectangle {
        id: track
        objectName: "sliderTrack"
        x: control.leftPadding
        y: control.topPadding + control.availableHeight / 2 - height / 2
        implicitWidth: 200
        implicitHeight: 4
        width: control.availableWidth
        height: implicitHeight
        radius: 2
        color: "#555555"

        Rectangle {
            objectName: "sliderFill"
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: control.barFillColor
        }

        Rectangle {
            objectName: "sliderZeroMark"
            readonly property real markPosition: (control.zeroMark - control.from) / (control.to - control.from)
            z: -50
            x: markPosition * track.width - sliderHandle.width * (markPosition - 0.5) - control.zeroMarkWidth / 2
            y: -7
            width: control.zeroMarkWidth
            height: track.height + 15
            radius: 1
            color: "#666666"
            visible: control.showZeroMark
        }
    }

    handle: Rectangle {
        id: sliderHandle
        objectName: "sliderHandle"
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + control.availableHeight / 2 - height / 2
        implicitWidth: 16
        implicitHeight: 12
        radius: 2
        color: (control.pressed || control.hovered) ? Qt.lighter("#69696a", 1.3) : "#69696a"

        FocusHighlight {
            anchors.fill: parent
            visible: control.activeFocus
        }

        layer.enabled: true
        layer.effect: SoftDropShadow {
            color: "#aa000000"
            radius: 8.0
            samples: 20
        }
    }

    MouseArea {
        objectName: "sliderRightClickArea"
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: (mouse) => {
            if (mouse.modifiers & Qt.AltModifier) {
                control.value = control.showZeroMark ? control.zeroMark : 0
            } else {
                valuePopup.open()
            }
        }
    }

    Popup {
        id: valuePopup
        objectName: "valuePopup"
        x: 0
        y: 0
        width: 200
        height: 50
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        onAboutToShow: valueInput.text = control.customDisplayFunction(control.value)
        onOpened: valueInput.forceActiveFocus()

        background: Rectangle {
            color: Qt.darker(theme.default_bg_color, 1.4)
            border.width: 0
        }

        Row {
            anchors.centerIn: parent
            spacing: 10

            RecessedTextInput {
                id: valueInput
                objectName: "valueInput"
                width: 120
                anchors.verticalCenter: parent.verticalCenter
                Keys.onReturnPressed: control.applyTypedValue()
                Keys.onEnterPressed: control.applyTypedValue()
            }
            FlatButton {
                objectName: "valueOkButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "OK"
                onClicked: control.applyTypedValue()
            }
        }
    }
}
