/*
 * Holds the value side of the timeline: bar labels, tempo conversion, lookups of the key, tempo
 * and meter in force at a tick, and the name tables for edit codes, keys and MIDI status bytes.
 * The three Timeline lookups share one search, EntryAt. The show folder kept at the end is
 * process-wide state, read and written under its mutex.
 */
#include <cmath>
#include <iomanip>
#include <ios>
#include <sstream>
#include <stdexcept>

#include "codes/edit_names.h"
#include "std_midi/status_names.h"
#include "tl/bars_beats.h"
#include "tl/keys.h"
#include "tl/timeline.h"
#include "vell/directories.h"

namespace codes {

std::map<unsigned char, std::string> editNameByVellEventCode = {
    {'@', "Vamp"},   {'A', "Repeat"},  {'B', "Cut"},    {'C', "Transpose"}, {'D', "TempoScale"}, {'E', "Marker"},
    {'L', "Click"},  {'M', "Fermata"}, {'N', "Caesura"}, {'Q', "Sfx"},      {'R', "Ambient Sfx"}, {'S', "OSC"},
};

// An unknown code is added with an empty name, so the returned reference stays usable and the
// table can grow on a lookup.
const std::string& EditNameOrAdd(unsigned char code) { return editNameByVellEventCode[code]; }

}  // namespace codes

namespace TL {

// A label of exactly 8 bytes fills the field and leaves no terminator, which is why bar_number
// also stops at the field's length.
BarsBeats::BarsBeats(uint32_t tickValue, const std::string& label, uint32_t beatNumber)
    : tick(tickValue), beat(beatNumber) {
    if (label.size() > kMaxLabelBytes)
        throw std::invalid_argument("bar label \"" + label + "\" is longer than 8 bytes");
    std::memcpy(bar, label.data(), label.size());
}

std::string BarsBeats::bar_number() const {
    size_t length = 0;
    while (length < kMaxLabelBytes && bar[length] != '\0') ++length;
    return std::string(bar, length);
}

void BarsBeats::WriteString(std::ostream& out) const {
    out << "tick=" << tick << " bar=" << bar_number() << " beat=" << beat;
}

void BarsBeats::WriteString(kit::CoutBuffer& out) const { WriteString(out.stream()); }

// At 500000 microseconds per quarter, 24 clocks per beat give 120, and 12 clocks (an eighth-note
// beat) give 240. A zero in either value gives 0 instead of a division by zero.
double Tempo::bpm(unsigned clocksPerBeat) const {
    if (microsecondsPerQuarter == 0 || clocksPerBeat == 0) return 0.0;
    return 60000000.0 / microsecondsPerQuarter * 24.0 / clocksPerBeat;
}

// 90 becomes 666667 after rounding; zero or a negative rate falls back to 500000, which is 120 per
// minute.
Tempo Tempo::FromBpm(uint32_t tick, double quarterNotesPerMinute) {
    Tempo tempo;
    tempo.tick = tick;
    tempo.microsecondsPerQuarter =
        quarterNotesPerMinute > 0 ? static_cast<uint32_t>(std::llround(60000000.0 / quarterNotesPerMinute)) : 500000;
    return tempo;
}

namespace {
// Entries must be sorted by tick, because the scan stops at the first later one. With entries at 0
// and 960, tick 959 finds the first and 960 the second. A tick before the first entry still gets
// that entry, and null means an empty list. The pointer goes into the vector, so changing the
// vector can invalidate it.
template <typename Entry>
const Entry* EntryAt(const std::vector<Entry>& entries, uint32_t tick) {
    if (entries.empty()) return nullptr;
    const Entry* found = &entries.front();
    for (const Entry& entry : entries) {
        if (entry.tick > tick) break;
        found = &entry;
    }
    return found;
}
}  // namespace

const KeySignature* Timeline::KeyAt(uint32_t tick) const { return EntryAt(keys_, tick); }
const Tempo* Timeline::TempoAt(uint32_t tick) const { return EntryAt(tempos_, tick); }
const Meter* Timeline::MeterAt(uint32_t tick) const { return EntryAt(meters_, tick); }

}  // namespace TL

namespace Keys {

// Adding 7 maps -7..7 to 0..14: three flats (-3) read index 4, "Eb" in major (mode 0) and "Cm" in
// minor (mode 1).
std::string keyNameFromSig(int sharpsFlats, int mode) {
    static const char* major[] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#"};
    static const char* minor[] = {"Abm", "Ebm", "Bbm", "Fm", "Cm", "Gm", "Dm", "Am",
                                  "Em",  "Bm",  "F#m", "C#m", "G#m", "D#m", "A#m"};
    if (sharpsFlats < -7 || sharpsFlats > 7 || (mode != 0 && mode != 1)) return "?";
    return mode == 0 ? major[sharpsFlats + 7] : minor[sharpsFlats + 7];
}

}  // namespace Keys

namespace std_midi::sb {

// Channel messages are keyed with a zero channel nibble, so 0x93 must be masked to 0x90 first;
// from 0xF0 up the whole byte is the key.
const std::map<unsigned char, std::string> status_names = {
    {0x80, "Note Off"},         {0x90, "Note On"},        {0xA0, "Polyphonic Aftertouch"},
    {0xB0, "Control Change"},   {0xC0, "Program Change"}, {0xD0, "Channel Aftertouch"},
    {0xE0, "Pitch Bend"},       {0xF0, "System Exclusive"}, {0xF1, "MIDI Time Code"},
    {0xF2, "Song Position"},    {0xF3, "Song Select"},    {0xF6, "Tune Request"},
    {0xF8, "Timing Clock"},     {0xFA, "Start"},          {0xFB, "Continue"},
    {0xFC, "Stop"},             {0xFE, "Active Sensing"}, {0xFF, "System Reset"},
};

}  // namespace std_midi::sb

Directories directories;

std::string Directories::GetShowDirectory() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return showDirectory_;
}

void Directories::SetShowDirectory(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    showDirectory_ = folder;
}

std::string Directories::GetAudioDirectory() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Reads the member directly: calling GetShowDirectory here would lock the same non-recursive
    // mutex twice.
    return showDirectory_.empty() ? std::string() : showDirectory_ + "/data";
}
