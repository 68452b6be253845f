import QtQuick

// The cut tool's window: a range and no value. OK sends the four picker texts.
RangeToolWindow {
    id: root

    signal createCutRequest(var startBar, var startBeat, var endBar, var endBeat)
    signal changeCutRequest(var startBar, var startBeat, var endBar, var endBeat)
    signal cutToolClosing()

    createTitle: qsTr('Create Cut')
    editTitle: qsTr('Edit Cut')
    showEventId: false

    onOkRequested: {
        if (isEdit)
            root.changeCutRequest(panel.inBar, panel.inBeat, panel.outBar, panel.outBeat)
        else
            root.createCutRequest(panel.inBar, panel.inBeat, panel.outBar, panel.outBeat)
    }
    onWindowClosing: root.cutToolClosing()
}
