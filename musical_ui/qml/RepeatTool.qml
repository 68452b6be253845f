import QtQuick

// The repeat tool's window: a range and the "Repeat Count" field. OK validates the field
// and sends the picker texts with the count.
RangeToolWindow {
    id: root

    signal createRepeatRequest(string startBar, int startBeat, string endBar, int endBeat, int count)
    signal changeRepeatRequest(string startBar, int startBeat, string endBar, int endBeat, int count)
    signal repeatToolClosing()

    createTitle: qsTr('Create Repeat')
    editTitle: qsTr('Edit Repeat')
    showEventId: false
    countRule: "repeat"
    countCaption: qsTr('Repeat Count')
    countFrom: 1
    countTo: 500
    countDefault: "2"
    showSelectAll: false

    onOkRequested: (startBar, startBeat, endBar, endBeat, count) => {
        if (isEdit)
            root.changeRepeatRequest(startBar, startBeat, endBar, endBeat, count)
        else
            root.createRepeatRequest(startBar, startBeat, endBar, endBeat, count)
    }
    onWindowClosing: root.repeatToolClosing()
}
