import QtQuick

// The tempo tool's window: a range and the "Percent Change" field. OK validates the field
// and sends the picker texts with the count.
RangeToolWindow {
    id: root

    signal createTempoRequest(string startBar, int startBeat, string endBar, int endBeat, int count)
    signal changeTempoRequest(string startBar, int startBeat, string endBar, int endBeat, int count)
    signal tempoToolClosing()

    createTitle: qsTr('Scale Tempo')
    editTitle: qsTr('Edit Tempo Scale')
    showEventId: false
    countRule: "tempo"
    countCaption: qsTr('Percent Change')
    countFrom: 50
    countTo: 200
    countDefault: 100
    showSelectAll: true

    onOkRequested: (startBar, startBeat, endBar, endBeat, count) => {
        if (isEdit)
            root.changeTempoRequest(startBar, startBeat, endBar, endBeat, count)
        else
            root.createTempoRequest(startBar, startBeat, endBar, endBeat, count)
    }
    onWindowClosing: root.tempoToolClosing()
}
