#pragma once

// vell::AppSettings keeps the installation's settings that outlive a run: the default output
// volume, the click volume, the output device, the MIDI source and, per message dialog name,
// whether the user asked not to see it again. It owns a QSettings object over the INI file
// "general_settings.vell" of the product data folder.
//
// Reading never fails: a missing or unreadable file, a missing key, a value that does not
// convert or a volume outside 0..1 reads as the fixed fallback of that value. Write and
// SetShowDialog force the file to disk: Write throws std::runtime_error naming the file when
// it cannot be written; SetShowDialog writes one line to standard error instead.
//
// Made over a file path, the settings are kept in memory, and the file is never opened,
// while something that is not a regular file (a FIFO, a folder) stands at the path: reading
// it could block the program, and replacing it could lose what the operator keeps there.
// Writes then fail as above. Once the entry is gone the settings reach the file again,
// with those set meanwhile.
//
// Shared as std::shared_ptr<vell::AppSettings>; GUI thread only, no lock.

#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>

namespace vell {

class AppSettings : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kFileName = "general_settings.vell";

  explicit AppSettings(std::unique_ptr<QSettings> settings);
  // The INI file at filePath.
  explicit AppSettings(const QString& filePath);
  ~AppSettings() override;

  // Loads the four values; always true.
  bool Read();
  // Stores the four values and syncs the file; true, or throws std::runtime_error.
  bool Write();

  double GetDefaultVolume() const { return defaultVolume_; }
  void SetDefaultVolume(double volume) { defaultVolume_ = volume; }
  const QString& GetDefaultOutputDeviceString() const { return defaultOutputDevice_; }
  void SetDefaultOutputDeviceString(const QString& device) { defaultOutputDevice_ = device; }
  double GetClickVolume() const { return clickVolume_; }
  void SetClickVolume(double volume) { clickVolume_ = volume; }
  const QString& GetCurrentMidiSourceName() const { return currentMidiSourceName_; }
  void SetCurrentMidiSourceName(const QString& name) { currentMidiSourceName_ = name; }

  // False only when the dialog's stored flag reads as false ("false" in any case, "0", "").
  bool ShouldShowDialog(const QString& dialogName);
  void SetShowDialog(const QString& dialogName, bool show);

 private:
  double ReadVolume_(const char* key, double fallback);
  // Moves the settings held in memory to the file once nothing but a regular file (or
  // nothing) stands at its path; false while the entry is still in the way.
  bool ReachFile_();
  // Throws when the settings cannot be written.
  void CheckWritten_();

  const double fallbackVolume_ = 1.0;
  const double fallbackClickVolume_ = 1.0;
  const QString fallbackOutputDevice_;
  std::unique_ptr<QSettings> settings_;
  // The file the settings belong in while they are held in memory; empty once they reach it.
  QString blockedFilePath_;
  double defaultVolume_ = 1.0;
  double clickVolume_ = 1.0;
  QString defaultOutputDevice_;
  QString currentMidiSourceName_;
};

}  // namespace vell
