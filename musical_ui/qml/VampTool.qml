import QtQuick

// The vamp tool's window: a range and the "Vamp Count" field. OK validates the field
// and sends the picker texts with the count.
RangeToolWindow {
    id: root

    signal createVampRequest(string startBar, int startBeat, string endBar, int endBeat, int count)
    signal changeVampRequest(string startBar, int startBeat, string endBar, int endBeat, int count)
    signal vampToolClosing()

    createTitle: qsTr('Create Vamp')
    editTitle: qsTr('Edit Vamp')
    showEventId: true
    countRule: "vamp"
    countCaption: qsTr('Vamp Count')
    countFrom: 0
    countTo: 500
    countDefault: "\u221e"
    showSelectAll: false

    onOkRequested: (startBar, startBeat, endBar, endBeat, count) => {
        if (isEdit)
            root.changeVampRequest(startBar, startBeat, endBar, endBeat, count)
        else
            root.createVampRequest(startBar, startBeat, endBar, endBeat, count)
    }
    onWindowClosing: root.vampToolClosing()
}
