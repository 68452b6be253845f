#include "app_settings.h"

#include <QStringList>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace vell {

namespace {

constexpr const char* kDefaultVolumeKey = "defaultVolume";
constexpr const char* kClickVolumeKey = "clickVolumeLinear";
constexpr const char* kOutputDeviceKey = "defaultOutputDeviceString";
constexpr const char* kMidiSourceKey = "currentMidiSourceName";
constexpr const char* kDialogsGroup = "Dialogs";

QString StatusText(QSettings::Status status) {
  return status == QSettings::FormatError ? QStringLiteral("the file is not a valid settings file")
                                          : QStringLiteral("the file cannot be written");
}

}  // namespace

AppSettings::AppSettings(std::unique_ptr<QSettings> settings) : settings_(std::move(settings)) {}

AppSettings::~AppSettings() = default;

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
  settings_->sync();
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
  settings_->sync();
  if (settings_->status() != QSettings::NoError) {
    throw std::runtime_error("Unable to save the settings file " +
                             settings_->fileName().toStdString() + ": " +
                             StatusText(settings_->status()).toStdString() + ".");
  }
  return true;
}

bool AppSettings::ShouldShowDialog(const QString& dialogName) {
  settings_->beginGroup(kDialogsGroup);
  const QStringList stored = settings_->value(dialogName).toStringList();
  settings_->endGroup();
  if (stored.isEmpty()) {
    return true;
  }
  return QVariant(stored.first()).toBool();
}

void AppSettings::SetShowDialog(const QString& dialogName, bool show) {
  settings_->beginGroup(kDialogsGroup);
  settings_->setValue(dialogName, QStringList{show ? QStringLiteral("true") : QStringLiteral("false")});
  settings_->endGroup();
  settings_->sync();
  if (settings_->status() != QSettings::NoError) {
    const QByteArray line = ("Unable to save the dialog setting \"" + dialogName + "\" to " +
                             settings_->fileName() + ": " + StatusText(settings_->status()) + ".\n")
                                .toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
  }
}

}  // namespace vell
