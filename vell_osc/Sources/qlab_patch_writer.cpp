/*
 * Assembles the patch definition as a Qt JSON tree and writes it to a stream in one go. Small
 * helpers build parameters and conditions; each condition pairs a predicate on parameter values
 * with a message template whose {key} placeholders refer to parameter keys. A key must therefore
 * be spelled the same in parameters, predicates and templates. The player is asked only for its
 * song table.
 */
#include "qlab_patch_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <map>
#include <stdexcept>

#include "kit/numeric_string_compare.h"
#include "vell_player/interface.h"

namespace {

using Values = std::vector<std::pair<QString, QString>>;

// Empty lists are left out of the object rather than written as empty arrays.
QJsonObject Condition(const QString& predicate, const QString& templ, const QJsonArray& parameters = {},
                      const QJsonArray& conditions = {}) {
  QJsonObject condition{{"predicate", predicate}, {"template", templ}};
  if (!parameters.isEmpty()) condition.insert("parameters", parameters);
  if (!conditions.isEmpty()) condition.insert("conditions", conditions);
  return condition;
}

// Scalar, Text and Menu fix the type string and the arguments that do not vary; the first two
// always make visible parameters.
QJsonObject Scalar(const QString& key, const QString& displayName, const QString& defaultValue,
                   bool fadeable = false) {
  return QLabPatchWriter::MakeParameter(key, displayName, "scalar", defaultValue, false, {}, fadeable);
}

QJsonObject Text(const QString& key, const QString& displayName, const QString& defaultValue) {
  return QLabPatchWriter::MakeParameter(key, displayName, "string", defaultValue, false, {}, false);
}

// The default is the value sent, not the text shown: "fadeto", not "Fade To".
QJsonObject Menu(const QString& key, const QString& displayName, const QString& defaultValue, bool hidden,
                 const Values& values) {
  return QLabPatchWriter::MakeParameter(key, displayName, "menu", defaultValue, hidden, values, false);
}

// The outer template covers an action by its name alone, and the nested conditions give the
// actions that need more data their own. With song number 12 the play template reads
// "/vell/song/12/play"; the fade-out default reads "/vell/fadeout 3.0". Only the volume level is
// marked fadeable.
QJsonObject SongCondition(const QString& firstSong) {
  const QJsonArray nested{
      Condition("action == 'play'", "{prefix}/song/{songnumber}/{action}",
                {Text("songnumber", "Song Number", firstSong)}),
      Condition("action == 'fadeout'", "{prefix}/{action} {timevalue}", {Text("timevalue", "Fade Time (sec)", "3.0")}),
      Condition("action == 'fadeto'", "{prefix}/{action} {dbvalue} {timevalue}",
                {Scalar("dbvalue", "Target Volume (dB)", "-6.0"), Scalar("timevalue", "Fade Time (sec)", "1.0")}),
      Condition("action == 'volume'", "{prefix}/volume {dbvalue}",
                {Scalar("dbvalue", "Target Volume (dB)", "-6.0", true)}),
  };
  return Condition("message == 'song'", "{prefix}/{action}",
                   {Menu("action", "Action", "play", false,
                         {{"Play", "play"}, {"Fade Out", "fadeout"}, {"Fade To", "fadeto"}, {"Volume", "volume"}})},
                   nested);
}

}  // namespace

QLabPatchWriter::QLabPatchWriter(std::shared_ptr<Interface> player) : player_(std::move(player)) {}

// Write also builds the document's identifier from this name, so renaming the file changes the
// identifier too.
std::string QLabPatchWriter::FileName() { return std::string("qlab_network_patch_definition") + ".qlabnetwork"; }

QJsonObject QLabPatchWriter::MakeParameter(const QString& key, const QString& displayName, const QString& type,
                                           const QString& defaultValue, bool hidden, const Values& values,
                                           bool fadeable) {
  QJsonObject parameter{{"key", key}, {"type", type}, {"hidden", hidden}, {"defaultValue", defaultValue},
                        {"fadeable", fadeable}};
  // The hidden prefix parameter passes an empty name and so gets no "displayName" key.
  if (!displayName.isEmpty()) parameter.insert("displayName", displayName);
  if (type == "string") parameter.insert("width", 125);
  if (!values.empty()) {
    QJsonArray choices;
    // Each choice is an object of its own with one key, because QJsonObject sorts its keys and a
    // single object would lose the menu order.
    for (const auto& [shown, sent] : values) choices.append(QJsonObject{{shown, sent}});
    parameter.insert("values", choices);
  }
  return parameter;
}

void QLabPatchWriter::Write(std::ostream& out) {
  // Checked before anything is written, so the exception leaves the stream untouched.
  if (!player_) throw std::runtime_error("QLab File Writer has no data to write.");
  const auto songs = player_->GetSongNamesBySongNumber();
  // An empty song table gives an empty default instead of reading through begin().
  const QString firstSong = songs.empty() ? QString() : QString::fromStdString(songs.begin()->first);

  // Every template starts with {prefix}, so the "/vell" root of all addresses is set here alone.
  // The values of the message menu must match the predicates below.
  const QJsonArray parameters{
      MakeParameter("prefix", "", "string", "/vell", true, {}, false),
      Menu("message", "Message", "song", false,
           {{"Song", "song"}, {"Event", "event"}, {"SFX", "sfx"}, {"General", "general"}}),
  };
  // One condition for each message value. The event action is a hidden menu with the single choice
  // "go", so event 7 gives "/vell/event/7/go". "customcmd" selects a nested template, which places
  // the typed text after the prefix and a slash.
  const QJsonArray conditions{
      SongCondition(firstSong),
      Condition("message == 'event'", "{prefix}/{message}/{eventid}/{eventaction}",
                {Text("eventid", "Target Event ID", ""),
                 Menu("eventaction", "Action", "go", true, {{"Go", "go"}})}),
      Condition("message == 'sfx'", "{prefix}/{message}/{sfxid}/{sfxaction}",
                {Text("sfxid", "Target Sfx ID", ""),
                 Menu("sfxaction", "Action", "play", false,
                      {{"Play/Fade In", "play"}, {"Stop/Fade Out", "stop"}, {"Fade To", "fadeto"}})},
                {Condition("sfxaction == 'fadeto'", "{prefix}/{message}/{sfxid}/fadeto {dbvalue} {timevalue}",
                           {Scalar("dbvalue", "Target Volume (dB)", "-6.0"),
                            Scalar("timevalue", "Fade Time (sec)", "1.0")})}),
      Condition("message == 'general'", "{prefix}/{action}",
                {Menu("action", "Action", "advance", false,
                      {{"Advance", "advance"}, {"Pause", "pause"}, {"Stop", "stop"}, {"Custom", "customcmd"}})},
                {Condition("action == 'pause'", "{prefix}/{action}"),
                 Condition("action == 'customcmd'", "{prefix}/{custommsg}",
                           {Text("custommsg", "Custom Command", "")})}),
  };
  const QJsonObject document{
      {"identifier", QString::fromStdString("com.brindlewick." + FileName())},
      {"displayName", "VELL Software"},
      {"api", 1},
      {"messageType", "OSC"},
      {"network", QJsonArray{QJsonObject{{"transport", "UDP"}, {"defaultPort", 55036}, {"canEditPort", true}}}},
      {"parameters", parameters},
      {"conditions", conditions},
  };
  const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
  // Written by byte count, with no terminating zero.
  out.write(bytes.constData(), bytes.size());
}
