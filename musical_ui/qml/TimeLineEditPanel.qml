import QtQuick
import com.brindlewick.vell_ui

// The timeline panel of the music-edit page, above the edit panel.
Item {
    id: root
    implicitHeight: timeline.height

    VellTheme { id: theme }

    property alias timelineControl: timeline

    TimeLine {
        id: timeline
        objectName: "timeline"
        width: parent.width
        height: 220
        clip: true
        BasicBevel {}
    }
}
