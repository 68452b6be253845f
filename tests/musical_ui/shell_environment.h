#pragma once
// An installation in a temporary home for one test: the demo show made by the
// demo-show maker, a session of the local fake web service, the current-show
// record, the web and OSC settings (OSC on a port that was free a moment before).

#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <stdexcept>
#include <string>

#include "osc_settings.h"
#include "vell/current_show.h"
#include "vell/core/data_vector.h"

namespace shell_test {

inline QJsonObject HttpJson(const QString& method, const QString& url, const QJsonObject& body = {}) {
  QNetworkAccessManager network;
  QNetworkRequest request{QUrl(url)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply = method == "POST"
                             ? network.post(request, QJsonDocument(body).toJson())
                             : network.get(request);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  const QByteArray bytes = reply->readAll();
  reply->deleteLater();
  const QJsonDocument document = QJsonDocument::fromJson(bytes);
  return document.isObject() ? document.object() : QJsonObject{{"raw", QString::fromUtf8(bytes)}};
}

// A UDP port that is free now. The system picks it among its ephemeral ports, so tests
// running side by side do not meet on it.
inline quint16 FreeUdpPort() {
  QUdpSocket probe;
  probe.bind(QHostAddress::LocalHost, 0);
  return probe.localPort();
}

class Installation {
 public:
  static constexpr const char* kCredentials = "demo-account";
  static constexpr const char* kEditorCode = "demo-director";

  Installation() {
    if (!home_.isValid()) throw std::runtime_error("no temporary folder");
    qputenv("XDG_DATA_HOME", home_.path().toUtf8());
    // The score's kept pages go to the cache folder: the test's own too.
    qputenv("XDG_CACHE_HOME", QDir(home_.path()).filePath(".cache").toUtf8());
    dataFolder_ = QDir(home_.path()).filePath("arbor_deck");
    showFolder_ = QDir(dataFolder_).filePath("Demo Show");
    QDir().mkpath(showFolder_);

    const QString maker = QString::fromLocal8Bit(qgetenv("VELL_BINARY_DIR")) + "/bin/make-demo-show";
    QProcess process;
    process.start(maker, {showFolder_});
    if (!process.waitForFinished(180000) || process.exitCode() != 0)
      throw std::runtime_error("make-demo-show failed: " + process.readAllStandardError().toStdString());

    const QString control = QString::fromLocal8Bit(qgetenv("VELL_FAKE_WEB_CONTROL"));
    if (!control.isEmpty()) {
      session_ = HttpJson("POST", control + "/sessions",
                          {{"show_folder", showFolder_},
                           {"hash", QString(QByteArray(kCredentials).toHex())},
                           {"director_code", QString(QByteArray(kEditorCode).toHex())},
                           // The service names the show as the demo's files are named, so
                           // that every file is current and no download window opens.
                           {"show_name", "Demo Musical"},
                           {"customer_name", "Arbor Players"}});
    }

    CurrentShow show;
    show.show_name = "Demo Show";
    show.customer_name = "Brindlewick Players";
    show.show_folder = showFolder_.toStdString();
    show.credentials = vell::core::DataVector::FromString(kCredentials);
    show.editor_code = vell::core::DataVector::FromString(kEditorCode);
    vell::WriteCurrentShow(show, QDir(dataFolder_).filePath("current_show.json").toStdString());

    QSettings settings(QDir(dataFolder_).filePath("general_settings.vell"), QSettings::IniFormat);
    settings.beginGroup("web_service");
    // Without a session the address leads nowhere, as on a machine offline.
    settings.setValue("base_url", session_.contains("api") ? session_["api"].toString()
                                                           : QString("https://127.0.0.1:9/api"));
    settings.setValue("ca_certificate_file", QString::fromLocal8Bit(qgetenv("VELL_FAKE_WEB_CA")));
    settings.setValue("api_timeout_ms", 10000);
    settings.endGroup();
    settings.sync();

    vell::osc::OscSettings(true, FreeUdpPort()).Write(QDir(dataFolder_).filePath("osc_settings.vell").toStdString());
  }

  bool HasWebService() const { return session_.contains("api"); }
  QString SessionId() const { return session_["id"].toString(); }
  QJsonObject SessionState(const QString& what) const {
    return HttpJson("GET", QString::fromLocal8Bit(qgetenv("VELL_FAKE_WEB_CONTROL")) + "/sessions/" +
                               SessionId() + "/" + what);
  }
  // Switches a fault of the fake service on for a path ("api/getlatestlog",
  // "logs/*", ...); see tools/fake_web_service for the fault modes.
  void SetFault(const QString& path, const QJsonObject& fault) const {
    HttpJson("POST", QString::fromLocal8Bit(qgetenv("VELL_FAKE_WEB_CONTROL")) + "/sessions/" + SessionId() +
                         "/faults",
             {{"path", path}, {"fault", fault}});
  }
  void ClearFault(const QString& path) const {
    HttpJson("POST", QString::fromLocal8Bit(qgetenv("VELL_FAKE_WEB_CONTROL")) + "/sessions/" + SessionId() +
                         "/faults",
             {{"path", path}, {"fault", QJsonValue::Null}});
  }
  // Merges keys into the session's configuration ("show_folder" re-reads its logs).
  void ConfigureSession(const QJsonObject& config) const {
    HttpJson("POST", QString::fromLocal8Bit(qgetenv("VELL_FAKE_WEB_CONTROL")) + "/sessions/" + SessionId() +
                         "/config",
             config);
  }
  QString SessionRoot() const { return session_["root"].toString(); }
  const QString& ShowFolder() const { return showFolder_; }
  const QString& DataFolder() const { return dataFolder_; }

 private:
  QTemporaryDir home_;
  QString dataFolder_;
  QString showFolder_;
  QJsonObject session_;
};

}  // namespace shell_test
