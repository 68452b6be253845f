/*
 * Reads the web-service settings from an INI group and holds the installed set, with the
 * certificates loaded for it, behind one mutex. Reading only returns a value; nothing takes effect
 * until that value is installed. Installing replaces settings and authorities together and then
 * drops the TLS session tickets. Readers get copies, so a later install does not alter what they
 * already hold.
 */
#include "web_service_settings.h"

#include "tls_session_cache.h"
#include "tls_trust.h"
#include "vell/file_helpers.h"

#include <QSettings>
#include <QSslCertificate>

#include <iostream>
#include <mutex>

namespace vell::networking {
namespace {

std::mutex& SettingsMutex() {
  static std::mutex mutex;
  return mutex;
}

WebServiceSettings& Installed() {
  static WebServiceSettings settings;
  return settings;
}

QList<QSslCertificate>& ExtraAuthorities() {
  static QList<QSslCertificate> certificates;
  return certificates;
}

// Only a missing key gives the fallback; a key present with no text gives an empty string.
std::string ReadText(QSettings& ini, const char* key, const std::string& fallback) {
  const QVariant value = ini.value(key);
  if (!value.isValid()) return fallback;
  return value.toString().toStdString();
}

// A missing key falls back silently, while zero, "12abc" or a number too large for 64 bits falls
// back with a message. Spaces around the digits are accepted.
std::uint64_t ReadPositive(QSettings& ini, const char* key, std::uint64_t fallback) {
  const QVariant value = ini.value(key);
  if (!value.isValid()) return fallback;
  bool ok = false;
  const qulonglong number = value.toString().trimmed().toULongLong(&ok);
  if (!ok || number == 0) {
    std::cerr << "Web service setting \"" << key << "\" is not a positive number; using "
              << fallback << "." << std::endl;
    return fallback;
  }
  return number;
}

}  // namespace

WebServiceSettings ReadWebServiceSettings(const std::string& settingsFilePath) {
  WebServiceSettings settings;
  // A FIFO in the file's place would block the start in its open.
  if (vell::IsNonRegularEntry(settingsFilePath)) {
    std::cerr << "The settings file \"" << settingsFilePath
              << "\" is not a regular file; the web service settings take their defaults." << std::endl;
    return settings;
  }
  QSettings ini(QString::fromStdString(settingsFilePath), QSettings::IniFormat);
  ini.beginGroup(kWebServiceSettingsGroup);
  // Each read passes the field's present value as its fallback, so the defaults are stated once,
  // in the struct's initialisers.
  settings.baseUrl = ReadText(ini, "base_url", settings.baseUrl);
  settings.testBaseUrl = ReadText(ini, "test_base_url", settings.testBaseUrl);
  settings.v2BaseUrl = ReadText(ini, "v2_base_url", settings.v2BaseUrl);
  settings.caCertificateFile = ReadText(ini, "ca_certificate_file", settings.caCertificateFile);
  settings.apiTimeout = std::chrono::milliseconds(
      ReadPositive(ini, "api_timeout_ms", settings.apiTimeout.count()));
  settings.fileIdleTimeout = std::chrono::milliseconds(
      ReadPositive(ini, "file_idle_timeout_ms", settings.fileIdleTimeout.count()));
  settings.apiReplyMaxBytes = ReadPositive(ini, "api_reply_max_bytes", settings.apiReplyMaxBytes);
  settings.eventLogMaxBytes = ReadPositive(ini, "event_log_max_bytes", settings.eventLogMaxBytes);
  ini.endGroup();
  return settings;
}

void InstallWebServiceSettings(const WebServiceSettings& settings) {
  // Loaded before the lock is taken, so reading the file does not hold up other threads. The list
  // stays empty when no file is set, which also removes the authorities of an earlier install.
  QList<QSslCertificate> authorities;
  if (!settings.caCertificateFile.empty()) {
    // FixedString takes the path literally, so a "*" or "[" in it is not read as a wildcard.
    authorities = QSslCertificate::fromPath(QString::fromStdString(settings.caCertificateFile),
                                            QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (authorities.isEmpty()) {
      std::cerr << "Web service setting \"ca_certificate_file\": no certificate could be read from \""
                << settings.caCertificateFile << "\"; only the system's authorities are trusted."
                << std::endl;
    }
  }
  std::lock_guard lock(SettingsMutex());
  // Authorities are swapped before the generation rises: an exchange that reads the new generation
  // and then the authorities gets the new list, and one that read the old generation has its
  // ticket refused.
  Installed() = settings;
  ExtraAuthorities() = authorities;
  // A session agreed under the old trust must not be resumed under the new one.
  detail::ForgetTlsSessionTickets();
}

WebServiceSettings CurrentWebServiceSettings() {
  std::lock_guard lock(SettingsMutex());
  return Installed();
}

namespace detail {
QList<QSslCertificate> ExtraCertificateAuthorities() {
  std::lock_guard lock(SettingsMutex());
  return ExtraAuthorities();
}
}  // namespace detail

}  // namespace vell::networking
