#pragma once
// vell::ShowData: the show data file (".showdata") of a show folder, in memory.
//
// A show is a list of songs in show order. Each song names its audio file
// (relative to the show folder's "data" folder), its attacca state, its tick
// resolution, its length, where its audio starts and ends (ticks), the first
// tick at which an edit may start, its timeline (keys, tempos, meters), its
// bar-and-beat list, the score pages that begin in it and the markers the show
// presets. The file format is described in platform/core/FORMATS.md.
//
// Ticks and time: tick 0 is the first frame of the song's audio file; a tick
// lasts 60 / (quarter-note bpm x ticksPerQuarter) seconds under the tempo in
// force (TickToSeconds walks the tempo list).
//
// ReadShowData/ParseShowData refuse malformed, truncated, hostile or too new
// files with vell::ShowDataError, whose text names the file and the fault;
// nothing is half-read. Values are plain; not thread safe.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tl/bars_beats.h"
#include "vell/file_content_error.h"
#include "tl/timeline.h"

namespace vell {

inline constexpr int kShowDataFormatMajor = 1;
inline constexpr int kShowDataFormatMinor = 0;

class ShowDataError : public FileContentError {
public:
    using FileContentError::FileContentError;
};

struct ShowPage {
    uint32_t page = 0;  // 1-based, numbered through the whole show
    uint32_t tick = 0;  // where the page begins in its song
    bool operator==(const ShowPage&) const = default;
};

struct ShowMarker {
    uint32_t tick = 0;
    std::string text;
    std::string id;
    bool operator==(const ShowMarker&) const = default;
};

struct ShowSong {
    std::string number;      // "1", "12A"; unique in the show
    std::string title;
    std::string audioFile;   // file name under "<show>/data"; one plain relative path
    uint8_t attacca = 0;     // 0 play when cued, 1 run on into the next song, 2 skip
    uint32_t ticksPerQuarter = 960;
    uint32_t lengthTicks = 0;
    uint32_t audioStartTick = 0;
    uint32_t audioEndTick = 0;
    uint32_t firstPlayableTick = 0;
    TL::Timeline timeline;
    std::vector<TL::BarsBeats> barsBeats;  // ascending ticks
    std::vector<ShowPage> pages;           // ascending pages
    std::vector<ShowMarker> markers;       // ascending ticks

    // Seconds from tick 0 to `tick` under the song's tempo list (120 bpm without one).
    double TickToSeconds(uint32_t tick) const;
    // The tick at `seconds` (rounded down).
    uint32_t SecondsToTick(double seconds) const;
};

struct ShowData {
    std::string showName;
    std::string customerName;
    uint32_t sampleRate = 48000;  // of every song's audio
    uint32_t channels = 2;
    std::vector<ShowSong> songs;  // show order

    const ShowSong* FindSong(const std::string& number) const;
    // ShowFileBaseName of the show's own names.
    std::string FileBaseName() const;
    // The song whose pages include `page` and the tick where it begins; false when none.
    bool LookupPage(uint32_t page, std::string& songNumber, uint32_t& tick) const;
};

ShowData ParseShowData(const std::vector<unsigned char>& bytes, const std::string& fileNameForMessages);
ShowData ReadShowData(const std::string& path);
std::vector<unsigned char> SerializeShowData(const ShowData& show);
// Atomic write (vell::WriteBinaryFile).
void WriteShowData(const ShowData& show, const std::string& path);
// "<customer>-<show>", each part made file-name safe (vell::ForceAllowed): the one
// naming rule of a show's ".showdata", ".score" and ".logdata" files, wherever the
// names come from (the show data, the current-show record, the web service's lists).
std::string ShowFileBaseName(const std::string& customerName, const std::string& showName);

// The show data file of a show folder: `namedFile` (a name in the folder, as the
// current-show record's names give it) when it is a regular file there; else the
// folder's only "*.showdata"; empty when there is none. Several and none of them
// named: none is chosen by its place in the alphabet (a file another show left or a
// service planted would win as often as the show's own), so ShowDataError names the
// files found.
std::string FindShowDataFile(const std::string& showFolder, const std::string& namedFile = {});

}  // namespace vell
