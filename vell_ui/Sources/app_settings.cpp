/*
 * Holds the settings in plain members that Read fills from settings_ and Write stores back, while
 * the dialog flags go straight to settings_. While the path is blocked, settings_ is a memory-only
 * object. ReachFile_ replaces it with one over the file as soon as the path is free; it runs
 * before values are read and before a write is checked, so the other methods need not know which
 * kind they use.
 */
#include "app_settings.h"

#include <QFileInfo>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace vell {

namespace {

// These are the names stored in the file: after a rename, the value saved under the old name is no
// longer found and the fallback is used.
constexpr const char* kDefaultVolumeKey = "defaultVolume";
constexpr const char* kClickVolumeKey = "clickVolumeLinear";
constexpr const char* kOutputDeviceKey = "defaultOutputDeviceString";
constexpr const char* kMidiSourceKey = "currentMidiSourceName";
constexpr const char* kDialogsGroup = "Dialogs";

// Meant for a failed status only: whatever is not a format error reads as a write failure.
QString StatusText(QSettings::Status status) {
  return status == QSettings::FormatError ? QStringLiteral("the file is not a valid settings file")
                                          : QStringLiteral("the file cannot be written");
}

// Something other than a regular file stands at the path (links followed).
bool Blocked(const QString& path) {
  const QFileInfo entry(path);
  // A missing path is not blocked, as QSettings can create the file there.
  return entry.exists() && !entry.isFile();
}

}  // namespace

AppSettings::AppSettings(std::unique_ptr<QSettings> settings) : settings_(std::move(settings)) {}

AppSettings::AppSettings(const QString& filePath) {
  if (Blocked(filePath)) {
    // Without a file name the settings live in memory only.
    settings_ = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
    blockedFilePath_ = filePath;
  } else {
    settings_ = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
  }
}

bool AppSettings::ReachFile_() {
  if (blockedFilePath_.isEmpty()) return true;
  if (Blocked(blockedFilePath_)) return false;
  auto file = std::make_unique<QSettings>(blockedFilePath_, QSettings::IniFormat);
  // Values set in memory replace those of the same key in the file; other keys in the file stay.
  for (const QString& key : settings_->allKeys()) file->setValue(key, settings_->value(key));
  settings_ = std::move(file);
  blockedFilePath_.clear();
  return true;
}

void AppSettings::CheckWritten_() {
  if (!ReachFile_())
    throw std::runtime_error("Unable to save the settings file " + blockedFilePath_.toStdString() +
                             ": it is not a regular file. Settings are not kept until it is removed.");
  // setValue alone may leave the change in memory, so the status tells about the write only after
  // sync.
  settings_->sync();
  if (settings_->status() != QSettings::NoError) {
    throw std::runtime_error("Unable to save the settings file " + settings_->fileName().toStdString() + ": " +
                             StatusText(settings_->status()).toStdString() + ".");
  }
}

AppSettings::~AppSettings() = default;

// A stored 0.5 is returned, while 1.5, -0.1 or "abc" gives the fallback. NaN needs its own test,
// as it passes both range comparisons.
double AppSettings::ReadVolume_(const char* key, double fallback) {
  bool converted = false;
  const double value = settings_->value(key, fallback).toDouble(&converted);
  // A volume that is not a number or lies outside 0..1 must not start the show silent or
  // overdriven: it reads as its fallback.
  if (!converted || !std::isfinite(value) || value < 0.0 || value > 1.0) {
    return fallback;
  }
  return value;
}

bool AppSettings::Read() {
  ReachFile_();
  settings_->sync();
  // In a malformed file no value is used, not even one that could be read: all four settings
  // return to their fallbacks together.
  if (settings_->status() == QSettings::FormatError) {
    defaultVolume_ = fallbackVolume_;
    clickVolume_ = fallbackClickVolume_;
    defaultOutputDevice_ = fallbackOutputDevice_;
    currentMidiSourceName_.clear();
    return true;
  }
  defaultVolume_ = ReadVolume_(kDefaultVolumeKey, fallbackVolume_);
  clickVolume_ = ReadVolume_(kClickVolumeKey, fallbackClickVolume_);
  defaultOutputDevice_ = settings_->value(kOutputDeviceKey, fallbackOutputDevice_).toString();
  currentMidiSourceName_ = settings_->value(kMidiSourceKey, QString()).toString();
  return true;
}

bool AppSettings::Write() {
  settings_->setValue(kDefaultVolumeKey, defaultVolume_);
  settings_->setValue(kOutputDeviceKey, defaultOutputDevice_);
  settings_->setValue(kClickVolumeKey, clickVolume_);
  settings_->setValue(kMidiSourceKey, currentMidiSourceName_);
  // Called after the values are set, so that if the file has just become reachable they are
  // carried over with the rest.
  CheckWritten_();
  return true;
}

bool AppSettings::ShouldShowDialog(const QString& dialogName) {
  ReachFile_();
  settings_->beginGroup(kDialogsGroup);
  const QStringList stored = settings_->value(dialogName).toStringList();
  settings_->endGroup();
  // A dialog with no stored flag is shown.
  if (stored.isEmpty()) {
    return true;
  }
  return QVariant(stored.first()).toBool();
}

void AppSettings::SetShowDialog(const QString& dialogName, bool show) {
  settings_->beginGroup(kDialogsGroup);
  settings_->setValue(dialogName, QStringList{show ? QStringLiteral("true") : QStringLiteral("false")});
  // The group must be closed before CheckWritten_, or ReachFile_ would list and copy only the keys
  // inside it, without their group prefix.
  settings_->endGroup();
  try {
    CheckWritten_();
  } catch (const std::runtime_error& e) {
    // Built as one piece in the local encoding and written with a single call.
    const QByteArray line =
        ("The dialog setting \"" + dialogName + "\" is not saved: " + QString::fromStdString(e.what()) + "\n")
            .toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
  }
}

}  // namespace vell
