/*
 * Turns show data between its JSON form and ShowData, converts ticks to seconds and back, and
 * looks up songs, pages and the show's data file. ReadShowData loads the bytes and ParseShowData
 * checks the format version before it reads songs. ReadSong takes the song's length first, because
 * the timeline, bars, pages and markers are checked against it. Each broken rule goes to
 * Reader::Fail, and the code after such a check relies on Fail not returning. SerializeShowData
 * writes the same layout back.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <set>

#include "json_read.h"
#include "vell/file_helpers.h"
#include "vell/show_data.h"
#include "vell/show_file_choice.h"

namespace vell {
namespace {

using Reader = json::Reader<ShowDataError>;
constexpr size_t kMaxShowDataBytes = 64u * 1024u * 1024u;
// Two ticks of at most this size add up to 4294967294, which still fits in uint32_t.
constexpr uint32_t kMaxTick = 0x7FFFFFFFu;

// Accepts only relative paths with forward slashes and no empty, "." or ".." part: "audio/01.wav"
// passes, while "/x", "../x" and "a//b" do not.
bool IsPlainRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    // The end position is included so that a trailing slash is caught: for "a/" start becomes 2,
    // the last part is empty and the path is refused.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

// song.lengthTicks must be set before this is called. A tick equal to the length is accepted.
uint32_t TickIn(const Reader& r, const json::JValue& value, const json::Where& where, const ShowSong& song) {
    const uint32_t tick = r.UnsignedValue(value, where, "tick", kMaxTick);
    if (tick > song.lengthTicks) r.Fail(where, "tick " + std::to_string(tick) + " lies past the song's end");
    return tick;
}

// Reads three lists that must each be in tick order, though neighbours may share a tick.
void ReadTimeline(const Reader& r, const json::JObject& object, const json::Where& where, ShowSong& song) {
    std::vector<TL::Meter> meters;
    std::vector<TL::KeySignature> keys;
    std::vector<TL::Tempo> tempos;
    // Shared by the three lists; the `i > 0` tests let each one start afresh.
    uint32_t last = 0;
    const json::JArray meterList = r.Array(object, "meters", where);
    for (qsizetype i = 0; i < meterList.size(); ++i) {
        const json::Where at(where, "meter", size_t(i + 1));
        const json::JArray entry = r.ArrayValue(meterList[i], at);
        if (entry.size() != 3) r.Fail(at, "must be [tick, numerator, denominator]");
        TL::Meter meter;
        meter.tick = TickIn(r, entry[0], at, song);
        meter.numerator = static_cast<uint8_t>(r.UnsignedValue(entry[1], at, "numerator", 64));
        const uint32_t den = r.UnsignedValue(entry[2], at, "denominator", 64);
        // den & (den - 1) clears the lowest set bit, leaving 0 only for a power of two: 8 & 7 is
        // 0, 6 & 5 is 4. Zero would pass that test too, so it is refused separately.
        if (meter.numerator == 0 || den == 0 || (den & (den - 1)) != 0)
            r.Fail(at, "is not a meter (numerator 1..64, denominator a power of two up to 64)");
        meter.denominator = static_cast<uint8_t>(den);
        if (i > 0 && meter.tick < last) r.Fail(at, "is out of tick order");
        last = meter.tick;
        meters.push_back(meter);
    }
    const json::JArray keyList = r.Array(object, "keys", where);
    for (qsizetype i = 0; i < keyList.size(); ++i) {
        const json::Where at(where, "key", size_t(i + 1));
        const json::JArray entry = r.ArrayValue(keyList[i], at);
        if (entry.size() != 3) r.Fail(at, "must be [tick, mode, sharpsFlats]");
        TL::KeySignature key;
        key.tick = TickIn(r, entry[0], at, song);
        key.mode = static_cast<uint16_t>(r.UnsignedValue(entry[1], at, "mode", 1));
        const int32_t sf = r.IntegerValue(entry[2], at, "sharpsFlats");
        // Checked before the cast below, so the narrowing to 16 bits loses nothing.
        if (sf < -7 || sf > 7) r.Fail(at, "sharps or flats outside -7..7");
        key.sharpsFlats = static_cast<int16_t>(sf);
        if (i > 0 && key.tick < last) r.Fail(at, "is out of tick order");
        last = key.tick;
        keys.push_back(key);
    }
    const json::JArray tempoList = r.Array(object, "tempos", where);
    for (qsizetype i = 0; i < tempoList.size(); ++i) {
        const json::Where at(where, "tempo", size_t(i + 1));
        const json::JArray entry = r.ArrayValue(tempoList[i], at);
        if (entry.size() != 2) r.Fail(at, "must be [tick, microsecondsPerQuarter]");
        TL::Tempo tempo;
        tempo.tick = TickIn(r, entry[0], at, song);
        // 60000000 microseconds per quarter is 1 bpm and the lower limit of 10000 is 6000 bpm. The
        // lower limit also keeps out zero, by which SecondsToTick would divide.
        tempo.microsecondsPerQuarter = r.UnsignedValue(entry[1], at, "microseconds per quarter", 60000000);
        if (tempo.microsecondsPerQuarter < 10000) r.Fail(at, "tempo faster than 6000 bpm");
        if (i > 0 && tempo.tick < last) r.Fail(at, "is out of tick order");
        last = tempo.tick;
        tempos.push_back(tempo);
    }
    // The constructor takes keys, tempos and meters, which is not the order they are read in.
    song.timeline = TL::Timeline(std::move(keys), std::move(tempos), std::move(meters));
}

// Expands each bar into one record per beat: ["12", 1, 0, 960] becomes beats 1 and 2 of bar "12"
// at ticks 0 and 960. A bar may begin at a later beat, as a pickup does.
void ReadBars(const Reader& r, const json::JObject& object, const json::Where& where, ShowSong& song) {
    const json::JArray bars = r.Array(object, "bars", where);
    song.barsBeats.clear();
    // Lets the first beat lie at tick 0, which the strict comparison with lastTick would otherwise
    // refuse.
    bool first = true;
    uint32_t lastTick = 0;
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const json::Where at(where, "bar", size_t(i + 1));
        const json::JArray bar = r.ArrayValue(bars[i], at);
        if (bar.size() < 3) r.Fail(at, "must be [label, firstBeat, tick, ...]");
        if (!bar[0].isString()) r.Fail(at, "label is not a text");
        const std::string label = bar[0].toString().toStdString();
        if (label.empty() || label.size() > TL::BarsBeats::kMaxLabelBytes)
            r.Fail(at, "label \"" + label + "\" must have 1 to 8 bytes");
        const uint32_t firstBeat = r.UnsignedValue(bar[1], at, "first beat", 64);
        if (firstBeat == 0) r.Fail(at, "first beat must be at least 1");
        // The sum is the number of the bar's last beat. Three ticks from first beat 62 give 5 - 2
        // + 62 - 1 = 64, which is just allowed.
        if (bar.size() - 2 + firstBeat - 1 > 64) r.Fail(at, "has more than 64 beats");
        for (qsizetype b = 2; b < bar.size(); ++b) {
            const uint32_t tick = TickIn(r, bar[b], at, song);
            // lastTick carries over from bar to bar, so beats rise strictly through the whole
            // song.
            if (!first && tick <= lastTick) r.Fail(at, "beat ticks must rise strictly");
            first = false;
            lastTick = tick;
            // b starts at 2, the position of the first tick in the entry, so that tick gets
            // firstBeat itself.
            song.barsBeats.emplace_back(tick, label, static_cast<uint32_t>(firstBeat + (b - 2)));
        }
    }
}

ShowSong ReadSong(const Reader& r, const json::JValue& value, size_t index) {
    // Errors name the song by its position, counted from 1, until its number has been read, and by
    // that number afterwards.
    std::string where = "song " + std::to_string(index + 1);
    const json::JObject object = r.Object(value, where);
    ShowSong song;
    song.number = r.String(object, "number", where);
    if (song.number.empty() || song.number.size() > 32) r.Fail(where, "song number must have 1 to 32 bytes");
    where = "song \"" + song.number + "\"";
    song.title = r.String(object, "title", where);
    song.audioFile = r.String(object, "audioFile", where);
    if (!IsPlainRelativePath(song.audioFile))
        r.Fail(where, "audio file \"" + song.audioFile + "\" is not a plain path inside the show's data folder");
    song.attacca = static_cast<uint8_t>(r.Unsigned(object, "attacca", where, false, 0, 2));
    song.ticksPerQuarter = r.Unsigned(object, "ticksPerQuarter", where, true, 0, 1000000);
    if (song.ticksPerQuarter == 0) r.Fail(where, "ticksPerQuarter must be at least 1");
    // Must be read before the timeline, bars, pages and markers, whose ticks TickIn compares with
    // it.
    song.lengthTicks = r.Unsigned(object, "lengthTicks", where, true, 0, kMaxTick);
    song.audioStartTick = r.Unsigned(object, "audioStartTick", where, true, 0, kMaxTick);
    song.audioEndTick = r.Unsigned(object, "audioEndTick", where, true, 0, kMaxTick);
    // Falls back to audioStartTick, which therefore has to be read before it.
    song.firstPlayableTick = r.Unsigned(object, "firstPlayableTick", where, false, song.audioStartTick, kMaxTick);
    if (song.lengthTicks == 0) r.Fail(where, "lengthTicks must be above 0");
    // Equal values pass, so the audio may end exactly where the song does.
    if (song.audioStartTick > song.audioEndTick || song.audioEndTick > song.lengthTicks)
        r.Fail(where, "audio start and end must satisfy start <= end <= lengthTicks");
    if (song.firstPlayableTick > song.lengthTicks) r.Fail(where, "firstPlayableTick lies past the song's end");
    ReadTimeline(r, object, where, song);
    ReadBars(r, object, where, song);
    const json::JArray pages = r.Array(object, "pages", where, false);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const json::Where at(where, "page entry", size_t(i + 1));
        const json::JArray entry = r.ArrayValue(pages[i], at);
        if (entry.size() != 2) r.Fail(at, "must be [page, tick]");
        ShowPage page{r.UnsignedValue(entry[0], at, "page", 100000), TickIn(r, entry[1], at, song)};
        if (page.page == 0) r.Fail(at, "pages count from 1");
        // Page numbers rise strictly within a song, so each occurs there at most once; their ticks
        // are not compared with each other.
        if (!song.pages.empty() && page.page <= song.pages.back().page) r.Fail(at, "pages must rise");
        song.pages.push_back(page);
    }
    const json::JArray markers = r.Array(object, "markers", where, false);
    for (qsizetype i = 0; i < markers.size(); ++i) {
        const json::Where at(where, "marker", size_t(i + 1));
        const json::JObject entry = r.Object(markers[i], at);
        ShowMarker marker;
        // Markers keep the file's order, since their ticks are checked only against the song's
        // length.
        marker.tick = TickIn(r, r.Member(entry, "tick", at, true), at, song);
        marker.text = r.String(entry, "text", at);
        marker.id = r.String(entry, "id", at, false);
        song.markers.push_back(std::move(marker));
    }
    return song;
}

QJsonArray IntArray(std::initializer_list<qint64> values) {
    QJsonArray array;
    // A double holds whole numbers up to 2^53 exactly, so 32-bit ticks keep all their digits.
    for (qint64 v : values) array.append(static_cast<double>(v));
    return array;
}

}  // namespace

// Adds up the stretches of constant tempo before the tick, then the rest at the last tempo. With
// 960 ticks per quarter, 500000 microseconds from tick 0 and 1000000 from tick 1920, tick 2880
// gives 1 s + 1 s = 2 s.
double ShowSong::TickToSeconds(uint32_t tick) const {
    const auto& tempos = timeline.GetTempos();
    const double tpq = ticksPerQuarter ? ticksPerQuarter : 960;
    double seconds = 0;
    uint32_t at = 0;
    // Until the first tempo entry its own tempo applies, counted from tick 0. With no entries at
    // all, 500000 microseconds per quarter (120 bpm) is used.
    uint32_t usPerQuarter = tempos.empty() ? 500000 : tempos.front().microsecondsPerQuarter;
    for (const TL::Tempo& tempo : tempos) {
        // Relies on the tempos being in tick order; one at or after the wanted tick has no effect
        // on the time before it.
        if (tempo.tick >= tick) break;
        if (tempo.tick > at) {
            seconds += (tempo.tick - at) * (usPerQuarter / 1e6) / tpq;
            at = tempo.tick;
        }
        usPerQuarter = tempo.microsecondsPerQuarter;
    }
    seconds += (tick - at) * (usPerQuarter / 1e6) / tpq;
    return seconds;
}

// The inverse walk of TickToSeconds. With the tempos of its example, 1.5 s passes the change at 1
// s and tick 1920, and the remaining 0.5 s adds 480 ticks, giving 2400. A fraction of a tick is
// dropped.
uint32_t ShowSong::SecondsToTick(double seconds) const {
    if (seconds <= 0) return 0;
    const auto& tempos = timeline.GetTempos();
    const double tpq = ticksPerQuarter ? ticksPerQuarter : 960;
    double elapsed = 0;
    uint32_t at = 0;
    uint32_t usPerQuarter = tempos.empty() ? 500000 : tempos.front().microsecondsPerQuarter;
    for (const TL::Tempo& tempo : tempos) {
        if (tempo.tick > at) {
            const double span = (tempo.tick - at) * (usPerQuarter / 1e6) / tpq;
            // This tempo begins after the wanted time, so the remainder is measured at the tempo
            // before it. One that begins exactly at that time is already taken over.
            if (elapsed + span > seconds) break;
            elapsed += span;
            at = tempo.tick;
        }
        usPerQuarter = tempo.microsecondsPerQuarter;
    }
    const double ticks = (seconds - elapsed) * tpq / (usPerQuarter / 1e6);
    const double result = at + ticks;
    // Clamped because casting a double beyond the range of uint32_t is undefined.
    return result >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(result);
}

// The pointer refers into `songs` and holds only until that vector is changed; null means no song
// has this number.
const ShowSong* ShowData::FindSong(const std::string& number) const {
    for (const ShowSong& song : songs)
        if (song.number == number) return &song;
    return nullptr;
}

std::string ShowData::FileBaseName() const { return ShowFileBaseName(customerName, showName); }

// The first song that contains the page wins, since page numbers are unique only within a song.
// When nothing is found, both outputs keep their old values.
bool ShowData::LookupPage(uint32_t page, std::string& songNumber, uint32_t& tick) const {
    for (const ShowSong& song : songs)
        for (const ShowPage& entry : song.pages)
            if (entry.page == page) {
                songNumber = song.number;
                tick = entry.tick;
                return true;
            }
    return false;
}

ShowData ParseShowData(const std::vector<unsigned char>& bytes, const std::string& fileName) {
    const Reader r(fileName);
    if (bytes.empty()) r.Fail("", "the file is empty or missing");
    // Checked before parsing, so an oversized file never gets a document tree built for it.
    if (bytes.size() > kMaxShowDataBytes) r.Fail("", "the file is larger than 64 MB");
    const json::Parsed document = json::Parse(bytes.data(), bytes.size());
    if (!document.error.empty())
        r.Fail("", "not valid JSON at byte " + std::to_string(document.errorOffset) + " (" + document.error + ")");
    if (!document.root().isObject()) r.Fail("", "the top level is not an object");
    // This and the values read from it are views into `document`, which must stay alive until the
    // last song is read.
    const json::JObject root = document.root();
    int major = 0, minor = 0;
    r.FormatVersion(root, "vell-showdata", major, minor);
    // Only the major number decides: a higher minor is accepted, and members this code does not
    // ask for are ignored. The check precedes the other fields, so a file in a newer format is
    // reported as such and not for a field it lacks.
    if (major > kShowDataFormatMajor)
        r.Fail("", "written in format " + std::to_string(major) + "." + std::to_string(minor) +
                       ", which needs a newer program (this one reads " + std::to_string(kShowDataFormatMajor) + ".x)");
    if (major < 1) r.Fail("", "unknown format version 0." + std::to_string(minor));
    ShowData show;
    show.showName = r.String(root, "showName", "");
    show.customerName = r.String(root, "customerName", "", false);
    show.sampleRate = r.Unsigned(root, "sampleRate", "", false, 48000, 384000);
    show.channels = r.Unsigned(root, "channels", "", false, 2, 32);
    // The reads above limit these values only upwards, so the lower bounds are tested here.
    if (show.sampleRate < 8000 || show.channels == 0) r.Fail("", "sampleRate or channels out of range");
    const json::JArray songs = r.Array(root, "songs", "");
    if (songs.isEmpty()) r.Fail("", "the show has no songs");
    std::set<std::string> numbers;
    for (qsizetype i = 0; i < songs.size(); ++i) {
        ShowSong song = ReadSong(r, songs[i], static_cast<size_t>(i));
        // insert reports false for a number already present. FindSong returns the first match, so
        // a second song with that number could never be found by it.
        if (!numbers.insert(song.number).second) r.Fail("song \"" + song.number + "\"", "song number used twice");
        show.songs.push_back(std::move(song));
    }
    return show;
}

ShowData ReadShowData(const std::string& path) {
    std::vector<unsigned char> bytes;
    try {
        bytes = ReadBinaryFile(path);
    } catch (const FileError& error) {
        // Callers thus get ShowDataError for unreadable files as well as for bad content, though
        // the FileError's own text is dropped.
        throw ShowDataError(path, "the file cannot be read");
    }
    return ParseShowData(bytes, path);
}

// Writes the values as they stand; the limits are tested on reading.
std::vector<unsigned char> SerializeShowData(const ShowData& show) {
    QJsonObject root;
    root["format"] = "vell-showdata";
    root["formatVersion"] = IntArray({kShowDataFormatMajor, kShowDataFormatMinor});
    root["showName"] = QString::fromStdString(show.showName);
    root["customerName"] = QString::fromStdString(show.customerName);
    root["sampleRate"] = static_cast<double>(show.sampleRate);
    root["channels"] = static_cast<double>(show.channels);
    QJsonArray songs;
    for (const ShowSong& song : show.songs) {
        QJsonObject s;
        s["number"] = QString::fromStdString(song.number);
        s["title"] = QString::fromStdString(song.title);
        s["audioFile"] = QString::fromStdString(song.audioFile);
        s["attacca"] = song.attacca;
        s["ticksPerQuarter"] = static_cast<double>(song.ticksPerQuarter);
        s["lengthTicks"] = static_cast<double>(song.lengthTicks);
        s["audioStartTick"] = static_cast<double>(song.audioStartTick);
        s["audioEndTick"] = static_cast<double>(song.audioEndTick);
        s["firstPlayableTick"] = static_cast<double>(song.firstPlayableTick);
        QJsonArray meters, keys, tempos, bars, pages, markers;
        for (const auto& m : song.timeline.GetMeters()) meters.append(IntArray({m.tick, m.numerator, m.denominator}));
        for (const auto& k : song.timeline.GetKeys()) keys.append(IntArray({k.tick, k.mode, k.sharpsFlats}));
        for (const auto& t : song.timeline.GetTempos()) tempos.append(IntArray({t.tick, t.microsecondsPerQuarter}));
        // One entry per bar: label, first beat number, then the tick of each beat.
        QJsonArray bar;
        std::string label;
        uint32_t expectedBeat = 0;
        for (const TL::BarsBeats& record : song.barsBeats) {
            // A record joins the open bar only with the same label and the next beat number. Beats
            // 3 and 4 of "1" followed by beat 1 of "2" become two bars, and two neighbouring bars
            // with the same label stay apart when the beat restarts.
            const bool continues = !bar.isEmpty() && record.bar_number() == label && record.beat == expectedBeat;
            if (!continues) {
                if (!bar.isEmpty()) bars.append(bar);
                label = record.bar_number();
                bar = QJsonArray{QString::fromStdString(label), static_cast<double>(record.beat)};
            }
            bar.append(static_cast<double>(record.tick));
            expectedBeat = record.beat + 1;
        }
        // A bar is otherwise appended when the next one begins, so the song's last bar has to be
        // added here.
        if (!bar.isEmpty()) bars.append(bar);
        for (const auto& p : song.pages) pages.append(IntArray({p.page, p.tick}));
        for (const auto& m : song.markers) {
            QJsonObject marker;
            marker["tick"] = static_cast<double>(m.tick);
            marker["text"] = QString::fromStdString(m.text);
            marker["id"] = QString::fromStdString(m.id);
            markers.append(marker);
        }
        s["meters"] = meters;
        s["keys"] = keys;
        s["tempos"] = tempos;
        s["bars"] = bars;
        s["pages"] = pages;
        s["markers"] = markers;
        songs.append(s);
    }
    root["songs"] = songs;
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Compact);
    return std::vector<unsigned char>(text.begin(), text.end());
}

void WriteShowData(const ShowData& show, const std::string& path) { WriteBinaryFile(SerializeShowData(show), path); }

std::string ShowFileBaseName(const std::string& customerName, const std::string& showName) {
    return ForceAllowed(customerName) + "-" + ForceAllowed(showName);
}

std::string FindShowDataFile(const std::string& showFolder, const std::string& namedFile) {
    const ShowFileChoice choice = ChooseShowFile(showFolder, namedFile, [](const std::string& name) {
        // The comparison is case-sensitive, and a file named just ".showdata" has no extension and
        // does not match.
        return std::filesystem::path(name).extension() == ".showdata";
    });
    // Several candidates are an error, so that no file is picked silently.
    if (!choice.several.empty()) throw ShowDataError(showFolder, SeveralShowFilesText(choice, namedFile, "show data"));
    return choice.path;
}

}  // namespace vell
