import QtQuick

// The skip tool's window: a range and no value. OK sends the four picker texts.
RangeToolWindow {
    id: root

    signal createSkipRequest(var startBar, var startBeat, var endBar, var endBeat)
    signal changeSkipRequest(var startBar, var startBeat, var endBar, var endBeat)
    signal skipToolClosing()

    createTitle: qsTr('Create Skip')
    editTitle: qsTr('Edit Skip')
    showEventId: true

    onOkRequested: {
        if (isEdit)
            root.changeSkipRequest(panel.inBar, panel.inBeat, panel.outBar, panel.outBeat)
        else
            root.createSkipRequest(panel.inBar, panel.inBeat, panel.outBar, panel.outBeat)
    }
    onWindowClosing: root.skipToolClosing()
}
