import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// The drop-down list. Space opens and closes the list, the arrow keys move the
// highlight only while it is open, Enter or Return commits the highlighted row
// (activated) and, on a closed box, reports enterPressed(). It reads the theme
// of the document that holds it.
Item {
    id: baseControl

    property alias currentValue: control.currentValue
    property alias currentIndex: control.currentIndex
    property alias count: control.count
    property alias textRole: control.textRole
    property alias valueRole: control.valueRole
    property alias model: control.model
    property alias displayText: control.displayText
    property alias mainLabel: label
    property alias delegate: control.delegate
    property alias choices: control.popup
    property alias comboControl: control
    property int minimumPopupWidth: -1
    property bool isCompleted: false
    property var font: theme.default_font
    property color default_bg_color: "#1b1b1b"
    property color default_popup_bg_color: Qt.lighter("#1b1b1b", 1.8)

    signal activated(int index)
    signal enterPressed()

    function valueAt(index) {
        return control.valueAt(index)
    }

    function indexOfValue(value) {
        return control.indexOfValue(value)
    }

    // The list's highlighted row becomes the current row when there is one
    // and it differs.
    function commitHighlightedRow() {
        var row = choiceList.currentIndex
        if (row !== -1 && row !== control.currentIndex)
            control.currentIndex = row
    }

    function handleKeyPressed(event) {
        var open = control.popup.visible
        switch (event.key) {
        case Qt.Key_Space:
            if (open) {
                commitHighlightedRow()
                control.popup.close()
            } else {
                control.popup.open()
            }
            event.accepted = true
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (open) {
                commitHighlightedRow()
                control.triggerActivated()
                control.popup.close()
            } else {
                baseControl.enterPressed()
            }
            event.accepted = false
            break
        case Qt.Key_Up:
            if (open) {
                choiceList.currentIndex = Math.max(0, choiceList.currentIndex - 1)
                control.arrowSelection = true
            }
            event.accepted = true
            break
        case Qt.Key_Down:
            if (open) {
                choiceList.currentIndex = Math.min(control.count - 1, choiceList.currentIndex + 1)
                control.arrowSelection = true
            }
            event.accepted = true
            break
        default:
            event.accepted = false
        }
    }

    width: control.implicitWidth
    height: control.implicitHeight

    Component.onCompleted: isCompleted = true

    ComboBox {
        id: control
        objectName: "comboControl"

        property bool arrowSelection: false

        function triggerActivated() {
            baseControl.activated(currentIndex)
        }

        anchors.fill: parent
        implicitHeight: 30
        font: baseControl.font
        enabled: baseControl.enabled

        Keys.onPressed: (event) => baseControl.handleKeyPressed(event)
        // The built-in release handling of these keys would toggle the list
        // again or commit Qt's own highlight; the press handler has done it.
        Keys.onReleased: (event) => {
            if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                event.accepted = true
            else
                event.accepted = false
        }

        onPressedChanged: arrow.requestPaint()
        onEnabledChanged: arrow.requestPaint()

        delegate: ItemDelegate {
            id: row

            readonly property string rowText: {
                if (control.textRole !== "") {
                    // Models of several roles give their rows no modelData.
                    if (typeof modelData !== "undefined" && modelData)
                        return typeof modelData === "string" ? modelData : modelData[control.textRole]
                    if (typeof model !== "undefined" && model)
                        return model[control.textRole]
                    return qsTr("Undefined")
                }
                return modelData
            }
            readonly property bool isListCurrent: ListView.isCurrentItem

            width: ListView.view ? ListView.view.width : control.width
            implicitHeight: 40
            padding: 0

            background: Rectangle {
                objectName: "comboRowBackground"
                color: (row.isListCurrent || (rowMouse.containsMouse && !control.arrowSelection))
                       ? Qt.lighter(baseControl.default_popup_bg_color, 1.3)
                       : baseControl.default_popup_bg_color
            }

            contentItem: Item {
                Text {
                    id: rowLabel
                    objectName: "comboRowText"
                    textFormat: Text.PlainText
                    x: 5
                    width: parent.width - 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.rowText
                    color: "white"
                    font: baseControl.font
                    elide: Text.ElideRight
                }
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: control.arrowSelection = false
                    onClicked: {
                        control.currentIndex = index
                        baseControl.activated(index)
                        control.popup.close()
                    }
                }
                VellToolTip {
                    text: row.rowText
                    delay: 1000
                    timeout: 5000
                    visible: rowMouse.containsMouse && rowLabel.truncated
                }
            }
        }

        indicator: Canvas {
            id: arrow
            objectName: "comboArrow"
            x: control.mirrored ? control.padding : control.width - width - control.padding
            y: control.topPadding + (control.availableHeight - height) / 2
            width: 12
            height: 8
            contextType: "2d"
            readonly property color arrowColor: control.pressed ? "silver" : (control.enabled ? "white" : "gray")
            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                ctx.moveTo(0, 0)
                ctx.lineTo(width, 0)
                ctx.lineTo(width / 2, height)
                ctx.closePath()
                ctx.fillStyle = arrowColor
                ctx.fill()
            }
        }

        contentItem: Item {
            Text {
                id: label
                objectName: "comboLabel"
                textFormat: Text.PlainText
                x: 8
                height: parent.height
                width: parent.width - arrow.width - 15
                text: control.displayText
                font: baseControl.font
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                color: control.pressed ? "silver" : (control.enabled ? "white" : "gray")
            }
        }

        background: Rectangle {
            objectName: "comboBackground"
            radius: 0
            color: {
                if (!control.enabled)
                    return Qt.lighter("#525252", 0.5)
                if (control.pressed)
                    return Qt.lighter(baseControl.default_bg_color, 0.8)
                if (control.hovered)
                    return Qt.lighter(baseControl.default_bg_color, 1.3)
                return baseControl.default_bg_color
            }

            BasicBevel {}

            Rectangle {
                objectName: "comboFocusFrame"
                anchors.fill: parent
                color: "transparent"
                border.width: 2
                border.color: theme.default_selected_color_intense
                opacity: 0.7
                visible: control.activeFocus
            }
        }

        popup: Popup {
            id: choicePopup
            objectName: "comboPopup"

            readonly property var windowOverlay: T.Overlay.overlay

            width: Math.max(control.width, baseControl.minimumPopupWidth)
            height: Math.min(choiceList.contentHeight + topPadding + bottomPadding,
                             control.Window.window ? control.Window.height : choiceList.contentHeight + 2)
            padding: 1
            y: {
                if (!windowOverlay)
                    return control.height
                var bottom = control.mapToItem(windowOverlay, 0, control.height).y
                var overflow = bottom + height - windowOverlay.height
                return overflow > 0 ? control.height - overflow : control.height
            }

            background: Rectangle {
                color: baseControl.default_bg_color
                border.width: 0
            }

            contentItem: ListView {
                id: choiceList
                objectName: "comboList"
                clip: true
                implicitHeight: contentHeight
                model: control.delegateModel
                currentIndex: control.highlightedIndex
                boundsBehavior: Flickable.StopAtBounds

                ScrollBar.vertical: CustomScrollBar {}

                Rectangle {
                    id: dragThumb
                    objectName: "comboDragThumb"
                    parent: choiceList
                    z: 10
                    width: 10
                    x: choiceList.width - width
                    y: choiceList.visibleArea.yPosition * choiceList.height
                    height: choiceList.visibleArea.heightRatio * choiceList.height
                    color: "#69696a"

                    MouseArea {
                        anchors.fill: parent
                        drag.target: dragThumb
                        drag.axis: Drag.YAxis
                        drag.minimumY: 0
                        drag.maximumY: choiceList.height - dragThumb.height
                        onReleased: dragThumb.y = Qt.binding(function () {
                            return choiceList.visibleArea.yPosition * choiceList.height
                        })
                    }
                    onYChanged: {
                        var free = choiceList.height - height
                        if (dragThumbMouseActive() && free > 0)
                            choiceList.contentY = (y / free) * (choiceList.contentHeight - choiceList.height)
                    }
                    function dragThumbMouseActive() {
                        return children.length > 0 && children[0].drag.active
                    }
                }
            }
        }
    }
}
