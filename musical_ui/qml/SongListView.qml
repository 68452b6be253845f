import QtQuick
import QtQuick.Controls.Basic
import com.brindlewick.vell_ui

// The Playlist: number, attacca state and name of every song. A click on a row
// loads the song; a click on its state icon moves the song to its next state
// (play when cued, run on into the next song, skip). A song the player knows
// cannot be played whole shows a warning in place of its state, and why in the
// icon's tool tip (its state still changes by a click, and shows there). The
// highlight stays on the player's current song, which the controller sets.
Item {
    id: control

    property alias model: list.model
    property alias currentIndex: list.currentIndex
    readonly property int status_col_size: 60
    readonly property int song_num_col_width: 45
    readonly property int itemRowHeight: 25
    readonly property int headerRowHeight: 35

    signal itemClicked(int index)
    signal attaccaStateChanged(string song_number)
    signal currentItemChanged(int index)

    function stateIcon(status, problem) {
        if (problem !== "") return "qrc:/images/cannot_play.svg"
        if (status === "continue") return "qrc:/images/down.svg"
        if (status === "x") return "qrc:/images/x.svg"
        return "qrc:/images/check.svg"
    }
    function attaccaToolTip(status) {
        if (status === "continue") return "Auto-play next song (attacca)"
        if (status === "x") return "Skip song"
        return "Play song when cued"
    }
    // A song damaged part-way still plays: its reason says what plays of it.
    function problemHeading(problem) {
        return /; (only the audio before that plays|it plays on, silent)/.test(problem) ? "Damaged: " : "Cannot be played: "
    }
    function stateToolTip(status, problem) {
        if (problem !== "") return problemHeading(problem) + problem + "\n" + attaccaToolTip(status)
        return attaccaToolTip(status)
    }

    VellTheme { id: theme }

    // Shown until the controller sets the show's songs.
    ListModel {
        id: placeholderRows
        ListElement { song_number: "01"; song_name: "" }
        ListElement { song_number: "02"; song_name: "" }
    }

    Column {
        anchors.fill: parent
        anchors.margins: theme.bevel_width
        spacing: 0

        Rectangle {
            width: parent.width
            height: control.headerRowHeight
            color: theme.default_bg_color
            Row {
                anchors.fill: parent
                Text {
                    width: control.song_num_col_width
                    height: parent.height
                    text: "#"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: theme.default_text_header_color
                    font: theme.default_font
                }
                Item {
                    width: control.status_col_size
                    height: parent.height
                    clip: true
                    Text {
                        anchors.fill: parent
                        text: "State"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: theme.default_text_header_color
                        font: theme.default_font
                    }
                    MouseArea {
                        id: stateHeaderHover
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.NoButton
                    }
                    VellToolTip {
                        text: "Click icons below to change the playback state"
                        delay: 500
                        visible: stateHeaderHover.containsMouse
                    }
                }
                Text {
                    height: parent.height
                    text: "Song Name"
                    verticalAlignment: Text.AlignVCenter
                    color: theme.default_text_header_color
                    font: theme.default_font
                }
            }
        }
        Rectangle { width: parent.width; height: theme.bevel_width; color: theme.bevel_dark_color }
        Rectangle { width: parent.width; height: theme.bevel_width; color: theme.bevel_light_color }

        Rectangle {
            width: parent.width
            height: parent.height - control.headerRowHeight - 2 * theme.bevel_width
            color: theme.default_bg_color

            ListView {
                id: list
                objectName: "songListView"
                anchors.fill: parent
                clip: true
                model: placeholderRows
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                keyNavigationEnabled: false
                // Rows scrolled out are reused for the rows scrolled in.
                reuseItems: true
                focus: false
                // The highlight stands on the new song with its title: a slide over the
                // rows between shows nothing and draws a frame at every step of it.
                highlightFollowsCurrentItem: false
                highlight: Rectangle {
                    objectName: "songListHighlight"
                    y: list.currentItem ? list.currentItem.y : 0
                    width: list.currentItem ? list.currentItem.width : 0
                    height: list.currentItem ? list.currentItem.height : 0
                    color: theme.default_selected_color
                }
                ScrollBar.vertical: CustomScrollBar { policy: ScrollBar.AlwaysOn }
                onCurrentIndexChanged: control.currentItemChanged(currentIndex)

                delegate: Item {
                    id: row
                    objectName: "songRow_" + model.song_number
                    width: list.width
                    height: control.itemRowHeight
                    readonly property string stateText: typeof model.status === "string" ? model.status : ""
                    readonly property string problemText: typeof model.problem === "string" ? model.problem : ""

                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            list.currentIndex = index
                            console.log("index = " + index)
                            control.itemClicked(index)
                        }
                    }
                    Row {
                        anchors.fill: parent
                        Text {
                            objectName: "songNumber"
                            width: control.song_num_col_width
                            height: parent.height
                            text: model.song_number
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: "white"
                            font: theme.default_font
                        }
                        Item {
                            width: control.status_col_size
                            height: parent.height
                            Image {
                                id: stateIcon
                                objectName: "songState_" + model.song_number
                                anchors.centerIn: parent
                                width: 20
                                height: 20
                                // Every song's state can be clicked, an unknown one and a
                                // song without a name included; only the rows shown before
                                // the show's songs arrive have none.
                                visible: list.model !== placeholderRows
                                source: control.stateIcon(row.stateText, row.problemText)
                                sourceSize: Qt.size(20, 20)
                                fillMode: Image.PreserveAspectFit
                                antialiasing: true
                                readonly property string toolTipText: control.stateToolTip(row.stateText, row.problemText)
                                MouseArea {
                                    id: stateHover
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onClicked: control.attaccaStateChanged(model.song_number)
                                }
                                VellToolTip {
                                    text: stateIcon.toolTipText
                                    delay: 500
                                    visible: stateHover.containsMouse
                                }
                            }
                        }
                        Text {
                            objectName: "songName"
                            width: row.width - control.song_num_col_width - control.status_col_size - 40
                            height: parent.height
                            text: model.song_name
                            textFormat: Text.PlainText
                            verticalAlignment: Text.AlignVCenter
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            color: "white"
                            font: theme.default_font
                        }
                    }
                }
            }
        }
    }
}
