#pragma once
// What the player reports, and how each report's value and text are encoded.
//
// The player reports through the core library's notification observers
// (notify::EventObserver): an observer registers an id for each kind it wants
// and then receives (id, value, text) for every report of that kind. The ids
// below are the ones the program registers; the kinds are fixed by the
// observer's registration calls (RegisterPlaybackStarted ... RegisterSongNotice).
//
// Reports are made on the player's threads: the thread that called the player
// (a state change made by a call), the audio engine's fill thread (positions,
// flow control, markers passed while playing), the player's event thread
// (stops, fade ends) and the MIDI input thread (16, 17, 18). A text is UTF-8 and
// valid only during the call; it is never null for kinds that carry a text.
//
// | id | kind              | value                                   | text |
// |----|-------------------|-----------------------------------------|------|
// |  0 | playback started  | playhead tick                           | ""   |
// |  1 | stopped           | playhead tick                           | "" (or the error text after an unrecoverable audio error, or the text of a song that cannot be played, found at its load, while it plays or when it is run on into, or of a song whose audio ends where its damage begins, at that end) |
// |  2 | paused            | playhead tick                           | ""   |
// |  3 | fading            | fade time in milliseconds               | ""   |
// |  4 | flow control      | passes left, the current one included; 0 when endless or not counted | "Vamp", "Repeat", "Skip", "Caesura"; "ClearPickupBeat" when the position left every flow-control event |
// |  5 | key               | key signature (sharps > 0, flats < 0)   | key name, e.g. "Eb Major" |
// |  6 | tempo             | tempo in beats per minute, rounded      | the same number as text, e.g. "120" |
// |  7 | meter             | numerator * 256 + denominator           | "3/4" |
// |  8 | transposition     | half-steps, -6 to +6                    | "+2", "0", "-3" |
// |  9 | tempo scale       | percent, 50 to 200                      | "80%" |
// | 10 | bar and beat      | playhead tick                           | bar label right-aligned in 4 characters with zeros, then the beat in 2 digits: "001203", "012A01" |
// | 11 | marker passed     | the marker's tick                       | the marker's text |
// | 12 | page number       | 1-based show-wide score page            | ""   |
// | 13 | playhead          | playhead tick (at least 20 times a second while playing, and after every seek and song load) | "" |
// | 14 | song title        | 1 while the song's audio is still loading (a song change returns before it is read), then 0 | the song's title |
// | 15 | song loaded       | 0                                       | the song number |
// | 16 | MIDI learned      | command id << 16 | status byte << 8 | note (status byte = status | channel) | the command's name |
// | 17 | MIDI learn cancelled | command id                           | the command's name |
// | 18 | MIDI activity     | status byte << 16 | data1 << 8 | data2  | ""   |
// | 19 | vamp on           | passes left (0: endless)                | "Vamp" |
// | 20 | vamp off          | 0                                       | "Vamp" |
// | 21 | volume            | linear gain * 1000, rounded             | ""   |
// | 22 | play failed       | playhead tick                           | why: a Play could not start for want of a sound output (none could be made, or a Play that waited for a new connection to the sound server could not start when that wait ended); a stopped report (id 1, no text) comes just before it |
// | 23 | song notice       | playhead tick                           | what is wrong with the current song's audio file while it plays on (damage part-way, or where it breaks off), once a song, as soon as it is found: at its load or while it plays; playback goes on |

#include <string>

namespace vell::player {

enum Notification : int {
    PlaybackStarted = 0,
    PlaybackStopped = 1,
    PlaybackPaused = 2,
    PlaybackFading = 3,
    StatusFlowControl = 4,
    Key = 5,
    Tempo = 6,
    Meter = 7,
    Transposition = 8,
    TempoScale = 9,
    BarBeat = 10,
    Marker = 11,
    PageNum = 12,
    Playhead = 13,
    SongTitle = 14,
    SongLoaded = 15,
    LearnedMidiCommand = 16,
    MidiCommandCanceled = 17,
    MidiNotification = 18,
    VampOn = 19,
    VampOff = 20,
    StatusVolume = 21,
    PlayFailed = 22,
    SongNotice = 23,
};
inline constexpr int kNotificationCount = 24;

// Flow-control labels (id 4).
inline constexpr const char* kFlowVamp = "Vamp";
inline constexpr const char* kFlowRepeat = "Repeat";
inline constexpr const char* kFlowSkip = "Skip";
inline constexpr const char* kFlowCaesura = "Caesura";
inline constexpr const char* kFlowClear = "ClearPickupBeat";

// Text of id 10: bar label right-aligned in 4 characters padded with '0'
// (a longer label is kept whole), followed by the beat as 2 digits.
std::string BarBeatText(const std::string& barLabel, unsigned int beat);
// Value of id 16.
int LearnedMidiValue(unsigned char commandId, unsigned char statusByte, unsigned char note);
// Value of id 18.
int MidiActivityValue(unsigned char statusByte, unsigned char data1, unsigned char data2);
// Value of id 21.
int VolumeValue(double linearGain);
// Texts of ids 8, 9 and 7.
std::string TranspositionText(int halfSteps);
std::string TempoScaleText(int percent);
std::string MeterText(int numerator, int denominator);

}  // namespace vell::player
