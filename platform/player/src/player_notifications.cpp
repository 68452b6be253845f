/*
 * Turns player values into the short texts and packed integers that notifications carry; the
 * functions share no state and keep nothing between calls.
 */
#include "vell_player/player_notifications.h"

#include <cmath>
#include <cstdio>

namespace vell::player {

std::string BarBeatText(const std::string& barLabel, unsigned int beat)
{
    // Pads on the left to four characters: bar "7", beat 3 gives "000703". Longer labels stay
    // whole, and beat 104 shows as "04".
    std::string bar = barLabel;
    if (bar.size() < 4)
        bar.insert(0, 4 - bar.size(), '0');
    char beatText[16];
    std::snprintf(beatText, sizeof beatText, "%02u", beat % 100u);
    return bar + beatText;
}

int LearnedMidiValue(unsigned char commandId, unsigned char statusByte, unsigned char note)
{
    return (int(commandId) << 16) | (int(statusByte) << 8) | int(note);
}

int MidiActivityValue(unsigned char statusByte, unsigned char data1, unsigned char data2)
{
    return (int(statusByte) << 16) | (int(data1) << 8) | int(data2);
}

int VolumeValue(double linearGain)
{
    // Written as a negated test so that NaN gives 0 too; a gain of 0.5 gives 500.
    if (!(linearGain > 0.0))
        return 0;
    return int(std::lround(linearGain * 1000.0));
}

std::string TranspositionText(int halfSteps)
{
    if (halfSteps > 0)
        return "+" + std::to_string(halfSteps);
    return std::to_string(halfSteps);
}

std::string TempoScaleText(int percent)
{
    return std::to_string(percent) + "%";
}

std::string MeterText(int numerator, int denominator)
{
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

}  // namespace vell::player
