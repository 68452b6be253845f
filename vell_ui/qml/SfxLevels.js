// The sound-effect dialogs' shared conversions (a stateless library).
.pragma library

// Volume sliders run in position units s: the level shown is 25·ln s dB and
// the gain handed on is 10^((25·ln s)/20).
var minimumVolumePosition = 0.04076220398   // -80 dB
var volumeZeroMark = 0.7866278611           // -6 dB

function volumeDecibels(position) {
    return 25 * Math.log(position)
}

function volumeGain(position) {
    return Math.pow(10, volumeDecibels(position) / 20)
}

function positionOfDecibels(text) {
    return Math.exp(parseFloat(text) / 25)
}

// A time typed in seconds, read as a number from the start of the text
// ("2s" is 2, "abc" is 0), as whole milliseconds, fraction dropped, kept
// within the int range the signals carry.
function fadeMilliseconds(text) {
    var seconds = parseFloat(String(text))
    if (!isFinite(seconds))
        return 0
    var milliseconds = Math.trunc(seconds * 1000)
    return Math.max(-2147483648, Math.min(2147483647, milliseconds))
}
