/*
 * Turns an edit log from JSON text into objects and back, and names, finds and tidies the log
 * files of a folder. All three constructors end in Parse_, which settles format and version before
 * it fills the networks, output paths and songs, with ReadEvent building the events. SaveToVector
 * goes the other way through WriteEvent, except for a log of a newer minor format: Parse_ keeps
 * that log's text in preserved_, and saving writes it out again with only version and time
 * replaced. ChangeLogFileName and VersionTextOfFileName must agree on where the version stands in
 * a name, because the newest log is found by name alone.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <filesystem>

#include "cl/change_log.h"
#include "cl/events.h"
#include "json_read.h"
#include "kit/path.h"
#include "vell/file_helpers.h"

namespace CL {
namespace {

using Reader = vell::json::Reader<ChangeLogFormatError>;

QJsonArray Pair(qint64 a, qint64 b) { return QJsonArray{static_cast<double>(a), static_cast<double>(b)}; }

// Builds one event from its JSON object. The result is null only for an unknown code with
// `tolerant` set, and the caller must skip it. The lines after each r.Fail rely on that call not
// returning: codeText[0] below needs the one-character test to have held.
std::shared_ptr<cmn::VellEvent> ReadEvent(const Reader& r, const vell::json::JValue& value, const vell::json::Where& where,
                                          bool tolerant) {
    const vell::json::JObject object = r.Object(value, where);
    const std::string codeText = r.String(object, "code", where);
    if (codeText.size() != 1) r.Fail(where, "event code \"" + codeText + "\" is not one character");
    const unsigned char code = static_cast<unsigned char>(codeText[0]);
    if (!cmn::IsKnownCode(code)) {
        if (tolerant) return nullptr;  // a kind of a newer program: kept in the preserved text only
        r.Fail(where, "unknown event code \"" + codeText + "\"");
    }
    // "end" is optional and reads as 0, so a point event can leave it out. A range event without
    // it fails the next test: start 960 against end 0 is refused, and so is an empty range such as
    // 480 to 480.
    cmn::VellEvent event(code, r.Unsigned(object, "start", where), r.Unsigned(object, "end", where, false, 0),
                         r.String(object, "id", where, false));
    if (cmn::IsRangeCode(code) && event.start() >= event.end())
        r.Fail(where, "range event starts at " + std::to_string(event.start()) + " but ends at " +
                          std::to_string(event.end()));
    // A point event drops any end the file gave it, the same rule the editor applies to events it
    // stores.
    if (!cmn::IsRangeCode(code)) event.set_end(0);
    event.set_int_value(r.Integer(object, "int", where, false, 0));
    // A missing number means 1.0 for code 'D' and 0 for the other codes. WriteEvent depends on
    // these defaults when it decides what to leave out, so change both together.
    event.set_float_value(static_cast<float>(r.Number(object, "float", where, false, code == 'D' ? 1.0 : 0.0)));
    event.set_value(r.String(object, "text", where, false));
    // The upper limit of 255 makes the reader refuse a larger number; without it the cast would
    // turn 256 into 0.
    event.SetVersionTarget(static_cast<unsigned char>(r.Unsigned(object, "target", where, false, 0, 255)));
    if (object.contains("osc")) {
        const vell::json::Where at(where, "osc");
        const vell::json::JObject osc = r.Object(object.value("osc"), at);
        event.set_osc_properties(OscProperties(r.String(osc, "message", at), r.String(osc, "networkId", at, false)));
    }
    if (object.contains("sfx")) {
        const vell::json::Where at(where, "sfx");
        const vell::json::JObject sfx = r.Object(object.value("sfx"), at);
        SfxProperties properties(r.String(sfx, "name", at));
        properties.fileName = r.String(sfx, "file", at, false);
        properties.outputPathId = r.String(sfx, "outputPathId", at, false);
        properties.volume = r.Number(sfx, "volume", at, false, 1.0);
        properties.fadeInMs = r.Unsigned(sfx, "fadeInMs", at, false, 0);
        properties.fadeOutMs = r.Unsigned(sfx, "fadeOutMs", at, false, 0);
        properties.loop = r.Bool(sfx, "loop", at, false);
        event.set_sfx_properties(properties);
    }
    return CopyVellEvent(event);
}

// Leaves out fields that hold the value ReadEvent supplies for a missing one, which keeps the text
// short. A new field needs the same default on both sides, or it changes its value over a save and
// a load.
QJsonObject WriteEvent(const cmn::VellEvent& event) {
    QJsonObject object;
    object["code"] = QString(QChar(event.code()));
    if (!event.EventId().empty()) object["id"] = QString::fromStdString(event.EventId());
    object["start"] = static_cast<double>(event.start());
    if (event.IsPairedEvent()) object["end"] = static_cast<double>(event.end());
    if (event.int_value() != 0) object["int"] = event.int_value();
    // A 'D' event writes its number even when it is 0, because a missing one would come back as
    // 1.0.
    if (event.code() == 'D' || event.float_value() != 0.0f) object["float"] = static_cast<double>(event.float_value());
    if (!event.value().empty()) object["text"] = QString::fromStdString(event.value());
    if (event.VersionTarget() != 0) object["target"] = event.VersionTarget();
    // Events of other codes get this object only when it differs from a default one, so properties
    // set on them survive a save too. The "sfx" object below follows the same rule.
    if (event.code() == 'S' || !(event.osc_properties() == OscProperties())) {
        QJsonObject osc;
        osc["message"] = QString::fromStdString(event.osc_properties().Message());
        osc["networkId"] = QString::fromStdString(event.osc_properties().NetworkId());
        object["osc"] = osc;
    }
    if (event.code() == 'Q' || event.code() == 'R' || !(event.sfx_properties() == SfxProperties())) {
        const SfxProperties& p = event.sfx_properties();
        QJsonObject sfx;
        sfx["name"] = QString::fromStdString(p.name());
        sfx["file"] = QString::fromStdString(p.fileName);
        sfx["outputPathId"] = QString::fromStdString(p.outputPathId);
        sfx["volume"] = p.volume;
        sfx["fadeInMs"] = static_cast<double>(p.fadeInMs);
        sfx["fadeOutMs"] = static_cast<double>(p.fadeOutMs);
        sfx["loop"] = p.loop;
        object["sfx"] = sfx;
    }
    return object;
}

}  // namespace

// A file whose size cannot be read counts as within the limit, and the read that follows reports
// the trouble. The error must be tested first: on failure file_size returns the largest possible
// number, which would make a missing file look too large.
bool ExceedsLogSizeLimit(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return !error && size > kMaxLogFileBytes;
}

// The size is tested before the read, so an oversized file is never loaded into memory. Parse_
// tests it again, for the constructors that start from bytes and for a file that grew in between.
ChangeLog::ChangeLog(const std::string& path) {
    if (ExceedsLogSizeLimit(path)) throw ChangeLogFormatError(path, kLogTooLargeReason);
    std::vector<unsigned char> bytes;
    try {
        bytes = vell::ReadBinaryFile(path);
    } catch (const vell::FileError& error) {
        throw ChangeLogFormatError(path, "the file cannot be read");
    }
    Parse_(bytes, path);
}

ChangeLog::ChangeLog(const std::vector<unsigned char>& bytes, const std::string& name) { Parse_(bytes, name); }

ChangeLog::ChangeLog(const vell::core::DataVector& bytes, const std::string& name) { Parse_(bytes.bytes(), name); }

// Fills this object in place and runs only from the constructors, so when it throws, no caller
// gets a half-filled log. The version tests come before the content is read, because another major
// format may give the same keys another meaning.
void ChangeLog::Parse_(const std::vector<unsigned char>& bytes, const std::string& name) {
    const Reader r(name);
    if (bytes.empty()) r.Fail("", "the edit log is empty or missing");
    if (bytes.size() > kMaxLogFileBytes) r.Fail("", kLogTooLargeReason);
    const vell::json::Parsed document = vell::json::Parse(bytes.data(), bytes.size());
    if (!document.error.empty())
        r.Fail("", "not an edit log (invalid JSON at byte " + std::to_string(document.errorOffset) + ": " +
                       document.error + ")");
    if (!document.root().isObject()) r.Fail("", "not an edit log (the top level is not an object)");
    const vell::json::JObject root = document.root();
    int major = 0, minor = 0;
    r.FormatVersion(root, "vell-logdata", major, minor);
    // A newer major format has an exception type of its own, so a caller can tell "update the
    // program" from "the file is damaged".
    if (major > kLogFormatMajor)
        throw ChangeLogVersionError(name, "the edit log was written in format " + std::to_string(major) + "." +
                                              std::to_string(minor) + ", which needs a newer version of this program");
    if (major < 1) r.Fail("", "unknown edit log format 0." + std::to_string(minor));
    // A newer minor format is still read, but it may hold kinds of events this program does not
    // know. The flag makes ReadEvent skip those and makes the end of this method keep the whole
    // text.
    const bool newerMinor = minor > kLogFormatMinor;

    const vell::json::JArray logVersion = r.Array(root, "logVersion", "");
    // The length is tested before the two elements are read by index. The limit of 65535 below is
    // the largest value that fits the 16-bit version fields.
    if (logVersion.size() != 2) r.Fail("\"logVersion\"", "must be [major, minor]");
    version.major = static_cast<uint16_t>(r.UnsignedValue(logVersion[0], "\"logVersion\"", "major", 65535));
    version.minor = static_cast<uint16_t>(r.UnsignedValue(logVersion[1], "\"logVersion\"", "minor", 65535));
    update_time = r.Unsigned(root, "updateTime", "", false, 0);

    // The lists are optional: a log without "networks", "outputPaths" or "songs" loads with that
    // list empty. Messages count the entries from 1.
    const vell::json::JArray networkList = r.Array(root, "networks", "", false);
    for (qsizetype i = 0; i < networkList.size(); ++i) {
        const std::string at = "network " + std::to_string(i + 1);
        const vell::json::JObject n = r.Object(networkList[i], at);
        networks.emplace_back(r.String(n, "id", at), r.String(n, "name", at, false), r.String(n, "ip", at),
                              static_cast<int>(r.Unsigned(n, "port", at, true, 0, 65535)),
                              r.Integer(n, "mode", at, false, 0));
    }
    const vell::json::JArray pathList = r.Array(root, "outputPaths", "", false);
    for (qsizetype i = 0; i < pathList.size(); ++i) {
        const std::string at = "output path " + std::to_string(i + 1);
        const vell::json::JObject p = r.Object(pathList[i], at);
        outputPaths.emplace_back(r.String(p, "id", at), r.String(p, "name", at, false),
                                 r.String(p, "deviceId", at, false), r.String(p, "deviceName", at, false));
    }
    const vell::json::JArray songList = r.Array(root, "songs", "", false);
    for (qsizetype i = 0; i < songList.size(); ++i) {
        // Messages name the entry by its place until its number has been read, and by the song
        // number from then on.
        std::string at = "song entry " + std::to_string(i + 1);
        const vell::json::JObject s = r.Object(songList[i], at);
        const std::string number = r.String(s, "number", at);
        if (number.empty()) r.Fail(at, "empty song number");
        at = "song \"" + number + "\"";
        // This test must come before SongLogFor, which returns an existing log just as readily as
        // a new one: a second entry for the same song would add its events to the first.
        if (songs.count(number)) r.Fail(at, "listed twice");
        SongLog& log = SongLogFor(number);
        // Set only when the key is there, so "not given" stays distinct from 0. Editor::GetAttacca
        // falls back to the show's own value in the first case and not in the second.
        if (s.contains("attacca")) log.attacca = static_cast<unsigned char>(r.Unsigned(s, "attacca", at, true, 0, 2));
        const vell::json::JArray events = r.Array(s, "events", at, false);
        for (qsizetype e = 0; e < events.size(); ++e) {
            // The number in a message is the event's place in the file. Once an unknown event has
            // been skipped, it no longer matches the place in the SongLog.
            auto event = ReadEvent(r, events[e], vell::json::Where(at, "event", size_t(e + 1)), newerMinor);
            if (event) log.Append(std::move(event));
        }
    }
    if (newerMinor) preserved_ = std::make_shared<const std::string>(bytes.begin(), bytes.end());
}

// Editor::SaveChangelog compares two results byte for byte to learn whether two logs hold the
// same, so the output must depend on nothing but the log's content.
std::vector<unsigned char> ChangeLog::SaveToVector() const {
    QJsonObject root;
    // The lists in memory play no part on this path: events of unknown codes were skipped in
    // parsing, and writing from the lists would lose them. For the same reason a change made to
    // networks or songs in memory does not reach this output.
    if (preserved_) {
        // A log of a newer minor revision: keep everything it holds, stamp version and time.
        root = QJsonDocument::fromJson(QByteArray::fromStdString(*preserved_)).object();
    } else {
        root["format"] = "vell-logdata";
        root["formatVersion"] = Pair(kLogFormatMajor, kLogFormatMinor);
        QJsonArray networkList;
        for (const NetworkPath& n : networks) {
            QJsonObject o;
            o["id"] = QString::fromStdString(n.NetworkId());
            o["name"] = QString::fromStdString(n.Name());
            o["ip"] = QString::fromStdString(n.IpAddress());
            o["port"] = n.port;
            o["mode"] = n.mode;
            networkList.append(o);
        }
        root["networks"] = networkList;
        QJsonArray pathList;
        for (const OutputPath& p : outputPaths) {
            QJsonObject o;
            o["id"] = QString::fromStdString(p.GetId());
            o["name"] = QString::fromStdString(p.GetName());
            o["deviceId"] = QString::fromStdString(p.GetDeviceId());
            o["deviceName"] = QString::fromStdString(p.GetDeviceName());
            pathList.append(o);
        }
        root["outputPaths"] = pathList;
        QJsonArray songList;
        for (const auto& [number, log] : songs) {
            // SongLogFor creates a log for any song it is asked for, so empty ones can pile up and
            // are left out here. An attacca of 0 still counts as something to write, since the
            // test asks whether a value is set and not what it is.
            if (log.empty() && !log.attacca) continue;
            QJsonObject s;
            s["number"] = QString::fromStdString(number);
            if (log.attacca) s["attacca"] = *log.attacca;
            QJsonArray events;
            for (const auto& event : log.Events()) events.append(WriteEvent(*event));
            s["events"] = events;
            songList.append(s);
        }
        root["songs"] = songList;
    }
    // Set on both paths, so a preserved text also carries the version and time of this save.
    root["logVersion"] = Pair(version.major, version.minor);
    root["updateTime"] = static_cast<double>(update_time);
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    return std::vector<unsigned char>(text.begin(), text.end());
}

void ChangeLog::SaveToFile(const std::string& path) const { vell::WriteBinaryFile(SaveToVector(), path); }

// Creates the song's log when there is none. Use FindSongLog, which returns null instead, to look
// without adding an entry.
SongLog& ChangeLog::SongLogFor(const std::string& songNumber) {
    auto it = songs.find(songNumber);
    if (it == songs.end()) it = songs.emplace(songNumber, SongLog(songNumber)).first;
    return it->second;
}

const SongLog* ChangeLog::FindSongLog(const std::string& songNumber) const {
    auto it = songs.find(songNumber);
    return it == songs.end() ? nullptr : &it->second;
}

size_t ChangeLog::EventCount() const {
    size_t count = 0;
    for (const auto& [number, log] : songs) count += log.size();
    return count;
}

// Version 2.7 of base name "Show" becomes "Show-2.7" followed by the extension.
std::string ChangeLogFileName(const std::string& baseName, const cmn::VELLVersion& v) {
    return baseName + "-" + v.GetAsString() + kLogFileExtension;
}

// Takes the text between the last dash and the last dot, so the base name may hold dashes: in
// "My-Show-2.13.abc" the dash at 7 and the dot at 12 give the four characters "2.13". The result
// is empty when either is missing or the dot comes first; whether the text is a version is for
// FileVersion to say.
std::string VersionTextOfFileName(const std::string& fileName) {
    const std::string name = kit::path::split(fileName).second;
    const size_t dash = name.find_last_of('-');
    const size_t dot = name.find_last_of('.');
    if (dash == std::string::npos || dot == std::string::npos || dot <= dash) return std::string();
    return name.substr(dash + 1, dot - dash - 1);
}

namespace {

// The log file a temporary of a save ("<log>.tmp-XXXXXX") or of a fetch
// ("<log>.download-XXXXXX.tmp") was to become; empty for any other name.
std::string LogOfTemporary(const std::string& name) {
    const std::string ext = kLogFileExtension;
    const std::string saveMarker = ext + vell::kTemporarySuffix;
    std::string logName;
    // The size test asks for exactly six characters after the marker, the length of the random
    // part. A name such as "<log>.tmp-old" has three and is not taken for a temporary.
    if (const size_t at = name.rfind(saveMarker); at != std::string::npos && name.size() == at + saveMarker.size() + 6)
        logName = name.substr(0, at + ext.size());
    const std::string fetchMarker = ext + vell::kDownloadTemporaryMarker;
    const std::string fetchEnd = ".tmp";
    if (const size_t at = name.rfind(fetchMarker);
        at != std::string::npos && name.size() == at + fetchMarker.size() + 6 + fetchEnd.size() &&
        name.compare(name.size() - fetchEnd.size(), fetchEnd.size(), fetchEnd) == 0)
        logName = name.substr(0, at + ext.size());
    // The name that remains must itself carry a valid version, so temporaries of other files are
    // passed over. When neither marker matched, logName is still empty and fails the same test.
    return cmn::FileVersion(VersionTextOfFileName(logName)).IsValid() ? logName : std::string();
}

}  // namespace

// Returns the names of the files it did remove; a temporary that RemoveUnlockedTemporary declines
// stays and is not listed. A folder that cannot be opened gives an empty list, because the
// iterator then starts at its end.
std::vector<std::string> RemoveStaleLogTemporaries(const std::string& folder) {
    std::vector<std::string> removed;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (LogOfTemporary(name).empty()) continue;
        if (vell::RemoveUnlockedTemporary(entry.path().string())) removed.push_back(name);
    }
    return removed;
}

// Picks the log with the highest version, comparing parsed versions because as text "1.9" would
// sort after "1.10". The result is empty when the folder cannot be opened or holds no log.
std::string NewestLogFileName(const std::string& folder) {
    std::string best;
    cmn::VELLVersion bestVersion;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The 8 is the length of the extension and must change with it. A name made of the
        // extension alone is skipped, and so are temporaries, which end in something else.
        if (name.size() <= 8 || name.compare(name.size() - 8, 8, kLogFileExtension) != 0) continue;
        if (!entry.is_regular_file(error)) continue;
        const cmn::FileVersion v(VersionTextOfFileName(name));
        if (!v.IsValid()) continue;
        // Two base names can carry the same version. The name that sorts last then wins, so the
        // answer does not depend on the order in which the file system lists the folder.
        if (best.empty() || v.Version() > bestVersion || (v.Version() == bestVersion && name > best)) {
            best = name;
            bestVersion = v.Version();
        }
    }
    return best;
}

}  // namespace CL
