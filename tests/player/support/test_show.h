#pragma once
// Small generated shows for the player's tests: every bar of a song sounds one
// steady tone of its own, so a recording tells which bar played when.
//
// Timing: 2/4 at 240 quarter notes a minute, 480 ticks a quarter: a bar lasts
// half a second and 960 ticks; tick t is frame t * 25 at 48 kHz.

#include <memory>
#include <string>
#include <vector>

#include "cl/change_log.h"
#include "vell/show_data.h"

namespace player_test {

inline constexpr int kRate = 48000;
inline constexpr unsigned kTicksPerBar = 960;
inline constexpr unsigned kTicksPerBeat = 480;
inline constexpr double kSecondsPerBar = 0.5;

// The tone of bar `bar` (1-based) of song `songIndex` (0-based).
double ToneOf(int songIndex, int bar);

// A song may instead sound one rising sweep, an octave every 2.5 s from 150 Hz,
// so the frequency heard tells the position in the song at any moment.
double SweepFrequencyAt(double songSeconds);
double SweepSecondsAt(double frequency);

struct SongSpec {
    std::string number;
    std::string title;
    int bars = 8;
    unsigned char attacca = 0;
    int fileRate = 0;  // the audio file's own rate; 0: the show's
    int channels = 2;
    bool sweep = false;
    // When above `bars`: the song lasts this many bars, its first `bars` bars'
    // sound repeated (written without encoding all of it), for long songs.
    int repeatedToBars = 0;
};

class TestShow {
public:
    // Makes a show folder under a fresh temporary directory.
    explicit TestShow(std::vector<SongSpec> songs, int sampleRate = kRate);
    ~TestShow();

    const std::string& folder() const { return folder_; }
    const std::string& dataFolder() const { return dataFolder_; }
    const vell::ShowData& show() const { return show_; }

    // Writes the log as the show's newest edit log.
    void WriteLog(const CL::ChangeLog& log, int major = 1, int minor = 0);
    // A log with these events in song `songNumber`.
    static CL::ChangeLog LogWith(const std::string& songNumber, std::vector<std::shared_ptr<cmn::VellEvent>> events);

private:
    std::string root_;
    std::string folder_;
    std::string dataFolder_;
    vell::ShowData show_;
};

}  // namespace player_test
