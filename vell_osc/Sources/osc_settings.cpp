/*
 * Turns the two OSC settings into JSON and back, parsing with RapidJSON and writing with Qt. Read
 * resets the object first and assigns a member only after its value has passed the checks, so each
 * early return leaves the defaults standing. Its returned text is the only sign of trouble, while
 * Write reports through Fail and its bool result.
 */
#include "osc_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <iostream>

#include "vell/file_helpers.h"
#include <vector>

namespace vell::osc {

namespace {

// Read accepts exactly the text Write stores, so changing it makes settings files saved earlier
// fall back to the defaults.
const char* const kVersion = "1.0";

// Returns false in every case so that a caller can report and leave in one statement; a null
// reason is allowed.
bool Fail(const std::string& text, std::string* reason) {
  std::cerr << text << "\n" << std::flush;
  if (reason != nullptr) *reason = text;
  return false;
}

// A value as the file holds it, short enough for a message.
std::string ValueFound(const rapidjson::Value& value) {
  // Lists and objects are named rather than printed, which keeps nested content out of the
  // message. A text keeps its JSON quotes, so "on" is told apart from a bare true.
  if (value.IsArray()) return "a list";
  if (value.IsObject()) return "an object";
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  value.Accept(writer);  // a scalar: nothing to recurse into
  std::string found(text.GetString(), text.GetSize());
  constexpr size_t kLongest = 40;
  if (found.size() > kLongest) found = found.substr(0, kLongest) + "...";
  return found;
}

// An empty list gives "", which Read hands back as its sign that nothing was wrong.
std::string Joined(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& fault : faults) text += (text.empty() ? "" : "; ") + fault;
  return text;
}

}  // namespace

std::string OscSettings::Read(const std::string& path) {
  *this = OscSettings();
  if (vell::IsNonRegularEntry(path)) return "the file is not a regular file; it was not opened";
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly))
    return "the file cannot be read (" + file.errorString().toStdString() + ")";
  const QByteArray bytes = file.readAll();
  rapidjson::Document document;
  // The iterative parser keeps its nesting state on the heap, so deeply nested input cannot
  // exhaust the call stack.
  document.Parse<rapidjson::kParseIterativeFlag>(bytes.constData(), static_cast<size_t>(bytes.size()));
  if (document.HasParseError())
    return std::string("the file is not valid JSON (") + rapidjson::GetParseError_En(document.GetParseError()) +
           " at byte " + std::to_string(document.GetErrorOffset()) + ")";
  if (!document.IsObject()) return "the file does not hold one object";

  const auto version = document.FindMember("version");
  if (version == document.MemberEnd()) return "\"version\" is missing";
  // The type is tested first because GetString may only be called on a string; a numeric 1.0 is
  // therefore refused.
  if (!version->value.IsString() || std::string(version->value.GetString()) != kVersion)
    return "\"version\" is " + ValueFound(version->value) + ", not \"" + kVersion + "\"";

  // Faults are collected instead of returned at once, so a bad "oscEnabled" does not stop a good
  // port from being used.
  std::vector<std::string> faults;
  const auto on = document.FindMember("oscEnabled");
  if (on == document.MemberEnd())
    faults.push_back("\"oscEnabled\" is missing");
  else if (!on->value.IsBool())
    faults.push_back("\"oscEnabled\" is " + ValueFound(on->value) + ", not true or false");
  else
    enabled = on->value.GetBool();

  const auto port = document.FindMember("oscListenPort");
  // IsInt guards GetInt: 55037.0, "55037" in quotes and numbers beyond int all fail it and keep
  // the default port.
  if (port == document.MemberEnd())
    faults.push_back("\"oscListenPort\" is missing");
  else if (!port->value.IsInt() || port->value.GetInt() < 1 || port->value.GetInt() > kHighestPort)
    faults.push_back("\"oscListenPort\" is " + ValueFound(port->value) + ", not a port from 1 to " +
                     std::to_string(kHighestPort));
  else
    listenPort = port->value.GetInt();
  return Joined(faults);
}

bool OscSettings::Write(const std::string& path, std::string* reason) const {
  const QString filePath = QString::fromStdString(path);
  QJsonObject object;
  object.insert("version", kVersion);
  object.insert("oscEnabled", enabled);
  object.insert("oscListenPort", listenPort);

  const QString folder = QFileInfo(filePath).absolutePath();
  // Not a return: if the folder is really unusable, opening the file below fails and gives the
  // caller the reason.
  if (!QDir().mkpath(folder)) std::cerr << "Failed to create path for saving osc settings.\n";

  QSaveFile file(filePath);
  if (!file.open(QIODevice::WriteOnly))
    return Fail("Failed to save osc settings to " + path + ": " + file.errorString().toStdString(), reason);
  file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
  // A failed write is remembered by QSaveFile and makes commit fail, so this one check covers both
  // steps.
  if (!file.commit())
    return Fail("Failed to save osc settings to " + path + ": " + file.errorString().toStdString(), reason);
  return true;
}

}  // namespace vell::osc
