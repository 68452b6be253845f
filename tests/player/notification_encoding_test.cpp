/*
 * Checks the pure conversions that turn a player's state into notification texts and numbers, by
 * comparing each with fixed expected results; the cases share no state, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include "vell_player/ad2_audio_interface.h"
#include "vell_player/player_notifications.h"

namespace {

using namespace vell::player;

TEST(NotificationEncoding, barAndBeatTextPadsTheBarToFourAndTheBeatToTwo)
{
    // Padding only ever lengthens: "12345" stays whole and gives seven characters, so a reader
    // must take the beat from the last two.
    struct Case {
        std::string bar;
        unsigned beat;
        std::string text;
    } cases[] = {
        {"12", 3, "001203"},  {"12A", 1, "012A01"}, {"1", 10, "000110"},
        {"1234", 4, "123404"}, {"12345", 2, "1234502"}, {"*", 1, "000*01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BarBeatText(c.bar, c.beat), c.text) << c.bar << " beat " << c.beat;
}

TEST(NotificationEncoding, learnedMidiValueSplitsBackIntoCommandStatusChannelAndNote)
{
    // Packed as 0x059345: command in bits 16-23, status byte below it, note lowest.
    int value = LearnedMidiValue(5, 0x93, 0x45);
    EXPECT_EQ((value >> 16) & 0xFF, 5);
    EXPECT_EQ((value >> 8) & 0xF0, 0x90);
    EXPECT_EQ((value >> 8) & 0x0F, 3);
    EXPECT_EQ(value & 0xFF, 0x45);
}

TEST(NotificationEncoding, volumeIsTheLinearGainInThousandths)
{
    EXPECT_EQ(VolumeValue(1.0), 1000);
    EXPECT_EQ(VolumeValue(0.5), 500);
    EXPECT_EQ(VolumeValue(0.0), 0);
    EXPECT_EQ(VolumeValue(0.12345), 123);
    // Negative gain is clamped to 0.
    EXPECT_EQ(VolumeValue(-1.0), 0);
}

TEST(NotificationEncoding, transpositionTempoScaleAndMeterTexts)
{
    EXPECT_EQ(TranspositionText(2), "+2");
    EXPECT_EQ(TranspositionText(0), "0");
    EXPECT_EQ(TranspositionText(-3), "-3");
    EXPECT_EQ(TempoScaleText(80), "80%");
    EXPECT_EQ(MeterText(6, 8), "6/8");
}

}  // namespace
