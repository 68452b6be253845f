import QtQuick
import QtQuick.Window

// A top-level window for the controller base tests.
Window {
    objectName: "probeWindow"
    width: 200
    height: 100
    property string label: ""
}
