import QtQuick

// Holds a window at the size it is given, which the user cannot change; the
// size may follow the window's content, which often fills only once the
// window is shown. Every change widens the window's limits first, then asks
// for the new size, then narrows the limits to it: a window is never asked for
// a size outside its limits, which Qt and the window manager would both cut
// down to the old, smaller size.
QtObject {
    id: lock

    property Window window: null
    property int width: 0
    property int height: 0

    function apply() {
        if (!window || width <= 0 || height <= 0)
            return
        window.minimumWidth = Math.min(window.minimumWidth, width)
        window.minimumHeight = Math.min(window.minimumHeight, height)
        window.maximumWidth = Math.max(window.maximumWidth, width)
        window.maximumHeight = Math.max(window.maximumHeight, height)
        window.width = width
        window.height = height
        window.minimumWidth = width
        window.maximumWidth = width
        window.minimumHeight = height
        window.maximumHeight = height
    }

    onWidthChanged: apply()
    onHeightChanged: apply()
    onWindowChanged: apply()
    Component.onCompleted: apply()

    // Once more as the window appears: the window manager takes its limits then.
    property Connections shown: Connections {
        target: lock.window
        function onVisibleChanged() {
            if (lock.window.visible)
                lock.apply()
        }
    }
}
