import QtQuick

// The transpose tool's window: a range and the "Half Steps" field. OK validates the field
// and sends the picker texts with the count.
RangeToolWindow {
    id: root

    signal createTransposeRequest(string startBar, int startBeat, string endBar, int endBeat, int count)
    signal changeTransposeRequest(string startBar, int startBeat, string endBar, int endBeat, int count)
    signal transposeToolClosing()

    createTitle: qsTr('Transpose Key')
    editTitle: qsTr('Edit Transposition')
    showEventId: false
    countRule: "transpose"
    countCaption: qsTr('Half Steps')
    countFrom: -6
    countTo: 6
    countDefault: 0
    showSelectAll: true

    onOkRequested: (startBar, startBeat, endBar, endBeat, count) => {
        if (isEdit)
            root.changeTransposeRequest(startBar, startBeat, endBar, endBeat, count)
        else
            root.createTransposeRequest(startBar, startBeat, endBar, endBeat, count)
    }
    onWindowClosing: root.transposeToolClosing()
}
