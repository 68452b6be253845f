import QtQuick

// Holds the editor bar's place and signals until the timeline's editor bar
// joins the panel; it has no buttons of its own.
Item {
    id: root
    implicitHeight: 42
    property bool enableOsc: true

    signal caesuraButton()
    signal cutButton()
    signal markerButton()
    signal skipButton()
    signal vampButton()
    signal oscButton()
    signal transposeButton()
    signal tempoScaleButton()
    signal repeatButton()
    signal clickButton()
    signal saveButton()
    signal shareButton()
}
