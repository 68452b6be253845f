/*
 * Reads and writes the JSON record of the current show: its names, its folder and two byte strings
 * kept as hexadecimal text. A path that stat cannot reach means there is no current show and gives
 * nullopt, while a file that is there but unusable throws CurrentShowError. Reader and writer must
 * use the same keys and format name.
 */
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonObject>

#include <iostream>

#include "json_read.h"
#include "kit/cout_buffer.h"
#include "kit/path.h"
#include "vell/current_show.h"
#include "vell/file_helpers.h"
#include "vell/paths.h"

namespace vell {
namespace {
using Reader = json::Reader<CurrentShowError>;
constexpr size_t kMaxBytes = 1024 * 1024;

// A missing key reads as empty text and gives an empty vector. The exception of FromHex becomes a
// message that names the key.
core::DataVector Hex(const Reader& r, const json::JObject& root, const char* key) {
    const std::string text = r.String(root, key, "", false);
    try {
        return core::DataVector::FromHex(text);
    } catch (const std::invalid_argument&) {
        r.Fail(std::string("\"") + key + "\"", "is not hexadecimal text");
    }
}
}  // namespace

std::string CurrentShowFilePath() { return paths::ProductDataPath().toStdString() + "/" + kCurrentShowFileName; }

std::optional<CurrentShow> ReadCurrentShow(const std::string& path) {
    const Reader r(path);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    // Tested before the read, because opening a FIFO, for example, could wait forever for a
    // writer.
    if (!S_ISREG(info.st_mode)) r.Fail("", "is not a regular file");
    // The mask 077 covers the permission bits of group and others: 0644 leaves 044 and is
    // tightened, 0600 leaves 0 and is not touched.
    if ((info.st_mode & 077) != 0) {
        // It holds credentials: keep it private to its owner.
        if (::chmod(path.c_str(), 0600) == 0)
            kit::WriteLineAtomically(std::cerr, "Warning: " + path + " was readable by others; made private (0600).");
    }
    std::vector<unsigned char> bytes;
    try {
        bytes = ReadBinaryFile(path);
    } catch (const FileError& error) {
        throw CurrentShowError(path, "the file cannot be read");
    }
    if (bytes.empty()) r.Fail("", "the file is empty");
    if (bytes.size() > kMaxBytes) r.Fail("", "the file is larger than 1 MB");
    const json::Parsed document = json::Parse(bytes.data(), bytes.size());
    if (!document.error.empty() || !document.root().isObject()) r.Fail("", "not a valid current-show file");
    const json::JObject root = document.root();
    int major = 0, minor = 0;
    r.FormatVersion(root, "vell-current-show", major, minor);
    // A newer minor format, such as 1.3, is accepted.
    if (major != 1) r.Fail("", "format " + std::to_string(major) + "." + std::to_string(minor) + " is not supported");
    CurrentShow show;
    show.show_name = r.String(root, "showName", "");
    show.customer_name = r.String(root, "customerName", "", false);
    show.show_folder = r.String(root, "showFolder", "");
    // The empty test must come first, since front() on an empty string is undefined.
    if (show.show_folder.empty() || show.show_folder.front() != '/')
        r.Fail("\"showFolder\"", "must be an absolute folder path");
    show.credentials = Hex(r, root, "credentials");
    show.editor_code = Hex(r, root, "editorCode");
    return show;
}

std::optional<CurrentShow> ReadCurrentShow() { return ReadCurrentShow(CurrentShowFilePath()); }

// Does not check show_folder: a caller must pass an absolute path, or the next read refuses the
// record.
void WriteCurrentShow(const CurrentShow& show, const std::string& path) {
    QJsonObject root;
    root["format"] = "vell-current-show";
    root["formatVersion"] = QJsonArray{1, 0};
    root["showName"] = QString::fromStdString(show.show_name);
    root["customerName"] = QString::fromStdString(show.customer_name);
    root["showFolder"] = QString::fromStdString(show.show_folder);
    root["credentials"] = QString::fromStdString(show.credentials.ToHex());
    root["editorCode"] = QString::fromStdString(show.editor_code.ToHex());
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    const std::string folder = kit::path::split(path).first;
    if (!folder.empty()) MakeDirectoryIfNeeded(folder);
    // Mode 0600 because the record holds credentials.
    WriteBinaryFile(std::vector<unsigned char>(text.begin(), text.end()), path, 0600);
}

void WriteCurrentShow(const CurrentShow& show) { WriteCurrentShow(show, CurrentShowFilePath()); }

}  // namespace vell
