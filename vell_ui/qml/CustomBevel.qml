import QtQuick

// A second copy of the raised frame, kept as a type of its own. Light
// left and top edges, a dark right edge and a dark edge just below the bottom.
// The edge colours follow the parent's colour.
Item {
    id: bevel
    anchors.fill: parent

    VellTheme { id: theme }

    readonly property color hostColor: parent && parent.color !== undefined ? parent.color : "transparent"

    property int bevel_width: 1
    property color bevel_dark_color: Qt.lighter(hostColor, 0.9)
    property color bevel_light_color: Qt.lighter(hostColor, 1.3)
    property bool hide_left: false
    property bool hide_top: false
    property bool hide_bottom: false
    property alias bgcolor: background.color
    property alias bgvisible: background.visible

    Rectangle {
        id: background
        anchors.fill: parent
        color: "white"
        visible: false
    }
    Rectangle {
        objectName: "rightEdge"
        x: bevel.width - 1
        y: 0
        width: theme.bevel_width
        height: bevel.height
        color: bevel.bevel_dark_color
    }
    Rectangle {
        objectName: "leftEdge"
        x: 0
        y: 0
        width: theme.bevel_width
        height: bevel.height
        color: bevel.bevel_light_color
        visible: !bevel.hide_left
    }
    Rectangle {
        objectName: "topEdge"
        x: 0
        y: 0
        width: bevel.width
        height: theme.bevel_width
        color: bevel.bevel_light_color
        visible: !bevel.hide_top
    }
    Rectangle {
        objectName: "bottomEdge"
        x: 0
        y: bevel.height
        width: bevel.width
        height: bevel.bevel_width
        color: bevel.bevel_dark_color
        visible: !bevel.hide_bottom
    }
}
