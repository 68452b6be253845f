import QtQuick

// The white frame of a selected region, made the first time the region is
// selected (TimeRegion.qml).
Rectangle {
    property Item region

    objectName: "selectionFrame"
    anchors.fill: parent
    border.color: "white"
    border.width: 1
    radius: region ? region.radius : 3
    antialiasing: true
    color: "transparent"
    opacity: 0.7
    visible: region ? region.selected : false
}
