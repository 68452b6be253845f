#include "osc_settings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <iostream>

namespace vell::osc {

namespace {

const char* const kVersion = "1.0";

bool Fail(const std::string& text, std::string* reason) {
  std::cerr << text << "\n" << std::flush;
  if (reason != nullptr) *reason = text;
  return false;
}

}  // namespace

void OscSettings::Read(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    qWarning() << "Failed to open osc settings file.";
    return;
  }
  const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
  if (object.value("version").toString() != kVersion) return;
  enabled = object.value("oscEnabled").toBool(false);
  listenPort = object.value("oscListenPort").toInt(0);
}

bool OscSettings::Write(const std::string& path, std::string* reason) const {
  const QString filePath = QString::fromStdString(path);
  QJsonObject object;
  object.insert("version", kVersion);
  object.insert("oscEnabled", enabled);
  object.insert("oscListenPort", listenPort);

  const QString folder = QFileInfo(filePath).absolutePath();
  if (!QDir().mkpath(folder)) std::cerr << "Failed to create path for saving osc settings.\n";

  QSaveFile file(filePath);
  if (!file.open(QIODevice::WriteOnly))
    return Fail("Failed to save osc settings to " + path + ": " + file.errorString().toStdString(), reason);
  file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
  if (!file.commit())
    return Fail("Failed to save osc settings to " + path + ": " + file.errorString().toStdString(), reason);
  return true;
}

}  // namespace vell::osc
