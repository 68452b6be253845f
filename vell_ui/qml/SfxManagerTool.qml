import QtQuick
import QtQuick.Controls.Basic

// The sound-effect manager: sources on the left, instances on the right. The
// window keeps no sound data and plays nothing: every action is a signal to
// the host, and the host reports each sound that ended by itself through
// sfxFinished(eventId). Its own record is `playing`, the instances it asked
// the host to play; while anything plays, Create, Edit and Delete are off.
Window {
    id: root

    property alias availableSoundEffectsModel: sourceList.model
    property alias soundEffectInstancesModel: instanceList.model
    property string selectedSfxEffectId: ""
    property string selectedSfxInstanceEventId: ""
    property var playing: []

    signal playSfx(string eventId)
    signal stopSfx(string eventId)
    signal soundEffectSelected(var index)
    signal playStateUpdated()
    signal addSoundEffectInstanceClicked(string effectId)
    signal editSoundEffectInstanceClicked(string eventId)
    signal deleteSoundEffectInstanceClicked(string eventId)
    signal requestClose()
    // Emitted by the host when a sound it started for playSfx has ended.
    signal sfxFinished(string eventId)

    function playingContains(eventId) {
        for (let i = 0; i < playing.length; ++i) {
            if (playing[i] === eventId)
                return true
        }
        return false
    }

    function removeFromPlaying(eventId) {
        playing = playing.filter(function (id) { return id !== eventId })
        playStateUpdated()
    }

    function addToPlaying(eventId) {
        playing = playing.concat([eventId])
        playStateUpdated()
    }

    function enableModificationButtons() {
        return selectedSfxInstanceEventId !== "" && playing.length === 0
    }

    function enableCreationButton() {
        return playing.length === 0 && sourceList.count > 0
    }

    function toggleInstancePlay(eventId) {
        if (playingContains(eventId)) {
            stopSfx(eventId)
            removeFromPlaying(eventId)
        } else {
            playSfx(eventId)
            addToPlaying(eventId)
        }
    }

    function requestCreate() {
        addSoundEffectInstanceClicked(selectedSfxEffectId)
        playStateUpdated()
    }

    function requestEdit() {
        const selected = selectedSfxInstanceEventId
        stopSfx(selected)
        editSoundEffectInstanceClicked(selected)
        playStateUpdated()
    }

    function requestDelete() {
        const selected = selectedSfxInstanceEventId
        stopSfx(selected)
        deleteSoundEffectInstanceClicked(selected)
        selectedSfxInstanceEventId = ""
        playStateUpdated()
    }

    function instanceRowShows(eventId) {
        const rows = instanceList.contentItem.children
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].isInstanceRow && rows[i].eventId === eventId)
                return true
        }
        return false
    }

    // Handled once by the window rather than by each row, so that a sound
    // ending while its row is scrolled out of a long list still leaves
    // `playing`.
    onSfxFinished: function (eventId) {
        if (playingContains(eventId) || instanceRowShows(eventId))
            removeFromPlaying(eventId)
    }

    onClosing: requestClose()

    title: qsTr("SFX Manager")
    width: 800
    height: 600
    minimumWidth: 640
    minimumHeight: 480
    visible: true
    color: theme.dark_background_color

    VellTheme { id: theme }

    Shortcut {
        sequences: ["Escape", "Return"]
        context: Qt.WindowShortcut
        onActivated: root.close()
    }

    Item {
        id: content
        anchors.fill: parent
        anchors.margins: 15

        readonly property real columnsWidth: width - 10

        Column {
            id: sourceColumn
            x: 0
            width: content.columnsWidth * 0.4
            height: buttonRow.y - 10
            spacing: 10

            Text {
                id: sourceHeader
                width: parent.width
                text: qsTr("SFX Source Files")
                color: theme.light_text_color
                font.pixelSize: 16
                horizontalAlignment: Text.AlignHCenter
            }
            Rectangle {
                width: parent.width
                height: parent.height - sourceHeader.height - parent.spacing
                color: theme.default_bg_color

                BasicBevel {}

                ListView {
                    id: sourceList
                    objectName: "availableSoundEffectsListView"
                    anchors.fill: parent
                    clip: true
                    focus: true
                    activeFocusOnTab: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: CustomScrollBar { id: sourceScrollBar }
                    KeyNavigation.tab: instanceList
                    KeyNavigation.backtab: closeButton

                    Keys.onSpacePressed: root.requestCreate()

                    onCurrentIndexChanged: {
                        root.selectedSfxEffectId = currentItem && currentIndex >= 0 ? currentItem.sfxid : ""
                        root.soundEffectSelected(currentIndex)
                        root.selectedSfxInstanceEventId = ""
                        forceActiveFocus()
                    }

                    delegate: Rectangle {
                        id: sourceRow
                        objectName: "sourceRow"

                        required property int index
                        required property var model
                        readonly property string sfxid: model.sfxid !== undefined ? String(model.sfxid) : ""
                        readonly property string displayname: model.displayname !== undefined ? String(model.displayname) : ""

                        width: sourceList.width - (sourceScrollBar.visible ? sourceScrollBar.width : 0)
                        height: 40
                        color: ListView.isCurrentItem ? Qt.lighter(theme.default_bg_color, 1.3) : theme.default_bg_color

                        Text {
                            id: sourceName
                            objectName: "sourceName"
                            anchors.left: parent.left
                            anchors.leftMargin: 10
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: sourceRow.displayname
                            textFormat: Text.PlainText
                            color: "white"
                            font: theme.default_font
                            elide: Text.ElideRight
                        }
                        FocusHighlight {
                            anchors.fill: parent
                            visible: sourceList.activeFocus && sourceRow.ListView.isCurrentItem
                        }
                        MouseArea {
                            id: sourceMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: {
                                sourceList.currentIndex = sourceRow.index
                                sourceList.forceActiveFocus()
                            }
                            onDoubleClicked: root.requestCreate()
                        }
                        VellToolTip {
                            text: sourceRow.displayname
                            delay: 1000
                            timeout: 5000
                            visible: sourceMouse.containsMouse && sourceName.truncated
                        }
                    }

                    Rectangle {
                        parent: sourceList
                        anchors.fill: parent
                        z: 10
                        color: "transparent"
                        border.width: 2
                        border.color: theme.default_selected_color_intense
                        opacity: 0.7
                        visible: sourceList.activeFocus
                    }
                }
            }
        }

        Column {
            id: instanceColumn
            x: sourceColumn.width + 10
            width: content.columnsWidth * 0.6
            height: buttonRow.y - 10
            spacing: 10

            Text {
                id: instanceHeader
                width: parent.width
                text: qsTr("Instances")
                color: theme.light_text_color
                font.pixelSize: 16
                horizontalAlignment: Text.AlignHCenter
            }
            Rectangle {
                width: parent.width
                height: parent.height - instanceHeader.height - parent.spacing
                color: theme.default_bg_color

                BasicBevel {}

                ListView {
                    id: instanceList
                    objectName: "soundEffectInstancesListView"
                    anchors.fill: parent
                    clip: true
                    activeFocusOnTab: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: CustomScrollBar { id: instanceScrollBar }

                    Keys.onSpacePressed: root.requestEdit()

                    onCurrentIndexChanged: {
                        root.selectedSfxInstanceEventId = currentItem && currentIndex >= 0 ? currentItem.eventId : ""
                        root.playStateUpdated()
                    }

                    delegate: Rectangle {
                        id: instanceRow
                        objectName: "instanceRow"

                        required property int index
                        required property var model
                        readonly property bool isInstanceRow: true
                        readonly property string eventId: model.eventId !== undefined ? String(model.eventId) : ""
                        readonly property string summary: model.summary !== undefined ? String(model.summary) : ""
                        readonly property bool isReady: model.isReady === undefined ? true : Boolean(model.isReady)

                        width: instanceList.width - (instanceScrollBar.visible ? instanceScrollBar.width : 0)
                        height: 40
                        color: ListView.isCurrentItem ? Qt.lighter(theme.default_bg_color, 1.3) : theme.default_bg_color

                        FocusHighlight {
                            anchors.fill: parent
                            visible: instanceList.activeFocus && instanceRow.ListView.isCurrentItem
                        }

                        Item {
                            anchors.fill: parent
                            anchors.margins: 5

                            Text {
                                id: eventIdText
                                objectName: "instanceEventId"
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                text: instanceRow.eventId
                                textFormat: Text.PlainText
                                color: "gray"
                                font.pixelSize: 12
                            }
                            Text {
                                id: summaryText
                                objectName: "instanceSummary"
                                anchors.left: eventIdText.right
                                anchors.leftMargin: 10
                                anchors.right: playButton.left
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                text: instanceRow.summary
                                textFormat: Text.PlainText
                                color: "white"
                                font: theme.default_font
                                elide: Text.ElideRight
                            }
                            SfxPlayButton {
                                id: playButton
                                objectName: "instancePlayButton"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: 24
                                height: 24
                                buttonManagesState: false
                                playing: root.playingContains(instanceRow.eventId)
                            }
                        }

                        MouseArea {
                            id: selectMouse
                            objectName: "instanceSelectArea"
                            x: 0
                            y: 0
                            width: parent.width * 0.75
                            height: parent.height
                            hoverEnabled: true
                            onClicked: {
                                if (instanceRow.eventId === root.selectedSfxInstanceEventId)
                                    return
                                root.selectedSfxInstanceEventId = instanceRow.eventId
                                instanceList.currentIndex = instanceRow.index
                                instanceList.forceActiveFocus()
                                root.playStateUpdated()
                            }
                            onDoubleClicked: {
                                if (instanceRow.eventId === root.selectedSfxInstanceEventId
                                        && root.enableModificationButtons()) {
                                    root.stopSfx(root.selectedSfxInstanceEventId)
                                    root.editSoundEffectInstanceClicked(instanceRow.eventId)
                                }
                            }
                        }
                        MouseArea {
                            objectName: "instancePlayArea"
                            anchors.fill: parent
                            anchors.margins: 5
                            anchors.leftMargin: parent.width - 5 - playButton.width
                            onClicked: root.toggleInstancePlay(instanceRow.eventId)
                        }
                        VellToolTip {
                            text: instanceRow.summary
                            delay: 1000
                            timeout: 5000
                            visible: selectMouse.containsMouse && summaryText.truncated
                        }
                        // A row that is not ready takes every mouse press.
                        Rectangle {
                            objectName: "notReadyCover"
                            anchors.fill: parent
                            z: 100
                            color: "#80000000"
                            visible: !instanceRow.isReady

                            MouseArea {
                                anchors.fill: parent
                                acceptedButtons: Qt.AllButtons
                                hoverEnabled: true
                            }
                        }
                    }

                    Rectangle {
                        parent: instanceList
                        anchors.fill: parent
                        z: 10
                        color: "transparent"
                        border.width: 2
                        border.color: theme.default_selected_color_intense
                        opacity: 0.7
                        visible: instanceList.activeFocus
                    }
                }
            }
        }

        Item {
            id: buttonRow
            objectName: "sfxManagerButtons"
            x: instanceColumn.x
            y: content.height - height
            width: instanceColumn.width
            height: 50

            Row {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                FlatButton {
                    id: addButton
                    objectName: "addButton"
                    text: qsTr("Create")
                    enabled: root.enableCreationButton()
                    onClicked: root.requestCreate()
                }
                FlatButton {
                    id: editButton
                    objectName: "editButton"
                    text: qsTr("Edit")
                    enabled: root.enableModificationButtons()
                    onClicked: root.requestEdit()
                }
                FlatButton {
                    id: deleteButton
                    objectName: "deleteButton"
                    text: qsTr("Delete")
                    enabled: root.enableModificationButtons()
                    onClicked: root.requestDelete()
                }
            }
            FlatButton {
                id: closeButton
                objectName: "closeButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Close")
                isDefault: true
                onClicked: root.close()
            }
        }
    }
}
