import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import com.brindlewick.vell_ui

// Lower half of the "Music Edit" page: the editor bar over the song list, the
// marker list (with the mixer as a second tab) and the event list. The edit
// controller makes the lists' controllers around the three views.
Item {
    id: root

    property alias songListControl: songList
    property alias markerListControl: markerList
    property alias eventListControl: eventList
    property alias editBarControl: editBar
    property alias logVersionText: versionLabel.text
    property bool oscEnable: true
    property bool showMixer: false
    // Null until the mixer page is made (see mixerPage below).
    readonly property alias mixerControl: mixerLoader.item

    signal caesuraButtonPressed()
    signal cutButtonPressed()
    signal markerButtonPressed()
    signal skipButtonPressed()
    signal vampButtonPressed()
    signal oscButtonPressed()
    signal transposeButtonPressed()
    signal tempoButtonPressed()
    signal repeatButtonPressed()
    signal clickButtonPressed()
    signal songIndexChanged()
    signal markerSelected(int index)
    signal editSelectedMarkerItem()
    signal editSelectedEventItem()

    function setAdminPermission(admin) {
        editBar.enabled = admin
    }

    Connections {
        target: editBar
        function onCaesuraButton() { root.caesuraButtonPressed() }
        function onCutButton() { root.cutButtonPressed() }
        function onMarkerButton() { root.markerButtonPressed() }
        function onSkipButton() { root.skipButtonPressed() }
        function onVampButton() { root.vampButtonPressed() }
        function onOscButton() { root.oscButtonPressed() }
        function onTransposeButton() { root.transposeButtonPressed() }
        function onTempoScaleButton() { root.tempoButtonPressed() }
        function onRepeatButton() { root.repeatButtonPressed() }
        function onClickButton() { root.clickButtonPressed() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TimeLineEditorBar {
            id: editBar
            objectName: "editBar"
            enableOsc: root.oscEnable
            Layout.fillWidth: true
            Layout.rightMargin: 15
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: theme.bevel_width
            // Three equal columns; the first one's margin and the spacing come out of them,
            // so that the last one ends at the panel's right edge, not past it. Whole pixels:
            // the layout rounds a fraction up, which put the last column a pixel past the
            // edge; the last column takes the pixels the division leaves over.
            readonly property int columnsWidth: root.width - 3 * theme.bevel_width - 1
            readonly property int columnWidth: Math.floor(columnsWidth / 3)
            readonly property int lastColumnWidth: columnsWidth - 2 * columnWidth

            Rectangle {
                Layout.fillHeight: true
                Layout.preferredWidth: parent.columnWidth
                Layout.leftMargin: theme.bevel_width + 1
                color: theme.default_bg_color
                BasicBevel { anchors.fill: parent }

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    CustomTabBar {
                        currentIndex: 0
                        Layout.fillWidth: true
                        CustomTabButton {
                            source: "qrc:/images/single_note.svg"
                            text: "Playlist"
                            toolTip.text: "List of songs"
                        }
                    }
                    SongListView {
                        id: songList
                        objectName: "songList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        onCurrentItemChanged: root.songIndexChanged()
                    }
                }
            }

            Rectangle {
                Layout.fillHeight: true
                Layout.preferredWidth: parent.columnWidth
                color: theme.default_bg_color
                BasicBevel { anchors.fill: parent }

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    CustomTabBar {
                        id: middleTabs
                        objectName: "middleTabs"
                        currentIndex: root.showMixer ? 1 : 0
                        Layout.fillWidth: true
                        CustomTabButton {
                            source: "qrc:/images/marker.svg"
                            text: "Marker List"
                            toolTip.text: "Reference markers pre-set to match the score"
                            showHoverEffect: root.showMixer
                        }
                        CustomTabButton {
                            objectName: "mixerTab"
                            source: "qrc:/images/mixer.svg"
                            text: "Mixer  "
                            toolTip.text: "Control individual parts. This feature is not available in Arbor|Deck."
                            iconScale: 1.4
                            visible: root.showMixer
                            showHoverEffect: true
                        }
                    }
                    StackLayout {
                        currentIndex: middleTabs.currentIndex
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        MarkerListView {
                            id: markerList
                            objectName: "markerList"
                            onItemClicked: root.markerSelected(markerList.currentIndex)
                            onEditSelectedItem: root.editSelectedMarkerItem()
                        }
                        // Most products never show the mixer: its page is made for a
                        // product that does (before the first song asks for its
                        // controller) or when it first comes on view. Its document is
                        // named by its address, so that it is not even loaded before.
                        Item {
                            id: mixerPage
                            objectName: "mixerView"
                            Loader {
                                id: mixerLoader
                                anchors.fill: parent
                                active: root.showMixer || middleTabs.currentIndex === 1
                                source: "MixerView.qml"
                            }
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillHeight: true
                Layout.preferredWidth: parent.lastColumnWidth
                color: theme.default_bg_color

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    Rectangle {
                        id: eventTabHolder
                        Layout.fillWidth: true
                        Layout.preferredHeight: eventTabs.implicitHeight
                        color: "transparent"
                        CustomTabBar {
                            id: eventTabs
                            width: eventTabHolder.width
                            currentIndex: 0
                            CustomTabButton {
                                source: "qrc:/images/list.svg"
                                text: "Event List"
                                toolTip.text: "Pre-set and custom events, color-coded by type"
                            }
                        }
                        Text {
                            id: versionLabel
                            objectName: "logVersionLabel"
                            text: "Log v0.0"
                            color: theme.default_text_header_color
                            x: eventTabHolder.width - implicitWidth - 20
                            anchors.verticalCenter: parent.verticalCenter
                            MouseArea {
                                id: versionHover
                                anchors.fill: parent
                                hoverEnabled: true
                            }
                            VellToolTip {
                                text: "Event log version"
                                delay: 500
                                visible: versionHover.containsMouse
                            }
                        }
                    }
                    EventListView {
                        id: eventList
                        objectName: "eventList"
                        enableOsc: root.oscEnable
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                    }
                }
            }
        }
    }
}
