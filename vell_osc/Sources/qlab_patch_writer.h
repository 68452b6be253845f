#pragma once
// QLabPatchWriter: writes the QLab network patch definition that describes this
// system's OSC commands (song play, fades, volume, event go, sound effects,
// advance, pause, stop, custom), so QLab can send them. The only show data in
// it is the default song number (the show's first song). Reads the player's
// song table on the calling thread; throws std::runtime_error when it holds no
// player. Stream errors are the caller's.
#include <QJsonObject>
#include <QString>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class Interface;

class QLabPatchWriter {
 public:
  explicit QLabPatchWriter(std::shared_ptr<Interface> player);

  static std::string FileName();
  void Write(std::ostream& out);

  // One parameter object; `values` are (shown text, value sent) pairs.
  static QJsonObject MakeParameter(const QString& key, const QString& displayName, const QString& type,
                                   const QString& defaultValue, bool hidden,
                                   const std::vector<std::pair<QString, QString>>& values, bool fadeable);

 private:
  std::shared_ptr<Interface> player_;
};
