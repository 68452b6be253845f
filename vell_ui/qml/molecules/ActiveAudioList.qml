import QtQuick
import QtQuick.Controls.Basic
import com.brindlewick.vell_ui

// The sounds a host is playing or holding, one row each. The host supplies
// the model (roles "id", "name", "progress", "duration", "isPlaying",
// "isPinned"; invokable playTrack(int) and stopTrack(int, bool)) and handles
// setPosition; the list itself keeps no playback state.
Item {
    id: root

    property alias model: list.model
    property QtObject theme: defaultTheme
    property alias background: backdrop
    property Component delegate: Component {
        ActiveAudioDelegate {
            required property var model
            rowModel: model
            width: list.width - (scrollBar.visible ? scrollBar.width : 0)
            height: 40
            theme: root.theme
            onPlayTrack: function (playerId) { list.model.playTrack(playerId) }
            onStopTrack: function (playerId, isUrgent) { list.model.stopTrack(playerId, isUrgent) }
            onSetPosition: function (playerId, position) { root.setPosition(playerId, position) }
        }
    }

    signal setPosition(int playerId, real position)

    implicitWidth: 200
    implicitHeight: 300

    VellTheme { id: defaultTheme }

    Rectangle {
        id: backdrop
        objectName: "activeAudioBackground"
        anchors.fill: parent
        color: root.theme.default_bg_color
    }

    ListView {
        id: list
        objectName: "activeAudioListView"
        anchors.fill: parent
        spacing: 5
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // No row is current: the list has no selection, and a current row
        // would be kept alive while scrolled away.
        // (a newly set model makes row 0 current again, hence the handler).
        currentIndex: -1
        onCurrentIndexChanged: if (currentIndex !== -1) currentIndex = -1
        ScrollBar.vertical: CustomScrollBar { id: scrollBar; objectName: "activeAudioScrollBar" }

        delegate: root.delegate
    }
}
