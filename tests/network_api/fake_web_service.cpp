/*
 * Drives a fake web service from the tests by turning each operation into one blocking JSON
 * request to a control address read from the environment. The constructor opens a session and
 * keeps its id and root; later calls put the id into their paths, and the destructor ends the
 * session. Settings() derives from the root the addresses that the code under test will call, so
 * control requests and tested requests take separate ways. ParseRecords unpacks the service's
 * request log into structs, and CoutCapture works apart from all this by swapping the buffer of
 * std::cout.
 */
#include "fake_web_service.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <iostream>
#include <stdexcept>

namespace vell::testing {
namespace {

// getenv returns null for an unset variable, from which a std::string must not be built, so unset
// and empty both come back as "".
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Waits in a local event loop until the reply is finished, so callers can use it like a plain
// function. Any status but 200 becomes an exception; a failed connection has no status attribute,
// reads as 0 and throws too. An answer that is not JSON gives a null document, which callers see
// as an empty object or array.
QJsonDocument Control(const QByteArray& verb, const std::string& path, const QJsonObject& body = {}) {
  const std::string root = FakeWebService::ControlRoot();
  if (root.empty()) {
    throw std::runtime_error("The fake web service is not running: run the tests through tools/test");
  }
  QNetworkAccessManager manager;
  QNetworkRequest request(QUrl(QString::fromStdString(root + path)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply =
      manager.sendCustomRequest(request, verb, QJsonDocument(body).toJson(QJsonDocument::Compact));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // If the reply had already finished, its signal would be gone and the loop would not quit.
  if (!reply->isFinished()) loop.exec();
  const QByteArray answer = reply->readAll();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  if (status != 200) {
    throw std::runtime_error("Fake web service control " + verb.toStdString() + " " + path + " failed: " +
                             answer.toStdString());
  }
  return QJsonDocument::fromJson(answer);
}

}  // namespace

std::string FakeWebService::ControlRoot() { return Env("VELL_FAKE_WEB_CONTROL"); }
std::string FakeWebService::CertificateAuthorityFile() { return Env("VELL_FAKE_WEB_CA"); }

FakeWebService::FakeWebService(const QJsonObject& config) {
  const QJsonObject session = Control("POST", "/sessions", config).object();
  id_ = session.value("id").toString().toStdString();
  root_ = session.value("root").toString().toStdString();
}

FakeWebService::~FakeWebService() {
  try {
    // Control throws on failure, and an exception leaving a destructor would terminate the whole
    // test program.
    Control("DELETE", "/sessions/" + id_);
  } catch (const std::exception&) {
  }
}

void FakeWebService::Configure(const QJsonObject& config) { Control("POST", "/sessions/" + id_ + "/config", config); }

void FakeWebService::SetFault(const std::string& path, const QJsonObject& fault) {
  Control("POST", "/sessions/" + id_ + "/faults", {{"path", QString::fromStdString(path)}, {"fault", fault}});
}

void FakeWebService::ClearFault(const std::string& path) {
  // A default QJsonValue is null, so the same address that sets a fault receives "fault": null to
  // remove it.
  Control("POST", "/sessions/" + id_ + "/faults", {{"path", QString::fromStdString(path)}, {"fault", QJsonValue()}});
}

QJsonArray FakeWebService::Records() const { return Control("GET", "/sessions/" + id_ + "/records").array(); }
QJsonArray FakeWebService::Files() const { return Control("GET", "/sessions/" + id_ + "/files").array(); }
QJsonArray FakeWebService::Logs() const { return Control("GET", "/sessions/" + id_ + "/logs").array(); }

// Only the addresses and the certificate file are set; the other fields keep their defaults, which
// tests may then change before installing.
WebServiceSettings FakeWebService::Settings() const {
  WebServiceSettings settings;
  settings.baseUrl = Api();
  settings.testBaseUrl = Api();
  settings.v2BaseUrl = V2();
  settings.caCertificateFile = CertificateAuthorityFile();
  return settings;
}

// Headers are stored as pairs of name and value. Names are compared without regard to case, the
// first match wins, and a missing header gives the same "" as an empty one.
std::string RecordedRequest::Header(const std::string& name) const {
  for (const QJsonValue& header : headers) {
    const QJsonArray pair = header.toArray();
    if (pair.at(0).toString().compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) {
      return pair.at(1).toString().toStdString();
    }
  }
  return {};
}

std::vector<RecordedRequest> ParseRecords(const QJsonArray& records) {
  std::vector<RecordedRequest> parsed;
  for (const QJsonValue& value : records) {
    const QJsonObject record = value.toObject();
    RecordedRequest request;
    request.method = record.value("method").toString().toStdString();
    request.target = record.value("target").toString().toStdString();
    request.path = record.value("path").toString().toStdString();
    request.rawQuery = record.value("query").toString().toStdString();
    // The body travels as base64 because JSON text could not carry arbitrary bytes.
    request.body = QByteArray::fromBase64(record.value("body_b64").toString().toLatin1()).toStdString();
    request.headers = record.value("headers").toArray();
    request.receivedAt = record.value("received_at").toDouble();
    request.answeredAt = record.value("answered_at").toDouble();
    request.tlsSessionReused = record.value("tls_session_reused").toBool();
    // The items keep their order and repeated names. QUrlQuery does not read a plus sign as a
    // space, so it stays a plus.
    const QUrlQuery query(QString::fromStdString(request.rawQuery));
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
      request.query.emplace_back(item.first.toStdString(), item.second.toStdString());
    }
    parsed.push_back(std::move(request));
  }
  return parsed;
}

// buffer_ is declared before previous_ and so is initialised first, which the swap relies on.
CoutCapture::CoutCapture() : buffer_(new std::ostringstream), previous_(std::cout.rdbuf(buffer_->rdbuf())) {}

CoutCapture::~CoutCapture() {
  // The old buffer goes back before the capture's own is deleted, or std::cout would write into
  // freed memory. Nested captures must therefore end in reverse order.
  std::cout.rdbuf(previous_);
  delete buffer_;
}

std::string CoutCapture::Text() const { return buffer_->str(); }

}  // namespace vell::testing
