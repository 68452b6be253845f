import QtQuick

// A small item that the controller base tests drive by name.
Item {
    id: root
    objectName: "probeItem"
    x: 10.7
    width: 20.6
    height: 10

    property string label: ""
    property string labelAtCompletion: "unset"
    property int currentIndex: 3

    signal pinged(string what)

    function add(a, b) { return a + b }
    function ping(what) { root.pinged(what) }

    Component.onCompleted: labelAtCompletion = label

    Item { objectName: "innerChild" }
}
