import QtQuick

// A volume slider on the module's logarithmic scale: the value is a position
// s in (0, 1] whose level is 25 ln s dB, from -80 dB to 0 dB, with the mark
// at -6 dB.
VellCustomSlider {
    id: volumeSlider

    sliderStep: 0.01
    from: 0.04076220398
    to: 1.0
    showZeroMark: true
    zeroMark: 0.7866278611
    customDisplayFunction: function (value) {
        return (25 * Math.log(value)).toFixed(3)
    }
    customInvertFunction: function (text) {
        return Math.exp(parseFloat(text) / 25)
    }

    VellToolTip {
        id: levelTip
        objectName: "levelToolTip"
        delay: 500
        text: "Value: " + (25 * Math.log(volumeSlider.value)).toFixed(1) + " dB"
        visible: volumeSlider.hovered || volumeSlider.activeFocus
    }
}
