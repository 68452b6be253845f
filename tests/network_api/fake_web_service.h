#pragma once
// Test side of the local fake web service that tools/test starts: one session per
// fixture (so parallel tests never meet), fault switches and the request records.

#include "web_service_settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vell::testing {

using networking::InstallWebServiceSettings;
using networking::WebServiceSettings;

class FakeWebService {
 public:
  // Creates a session with the given configuration; fails the test when the service
  // is not running (tools/test starts it).
  explicit FakeWebService(const QJsonObject& config = {});
  ~FakeWebService();
  FakeWebService(const FakeWebService&) = delete;
  FakeWebService& operator=(const FakeWebService&) = delete;

  std::string Root() const { return root_; }  // https://127.0.0.1:PORT/s/<id>
  std::string Api() const { return root_ + "/api"; }
  std::string V2() const { return root_ + "/v2/"; }
  std::string Id() const { return id_; }
  static std::string CertificateAuthorityFile();
  static std::string ControlRoot();

  void Configure(const QJsonObject& config);
  void SetFault(const std::string& path, const QJsonObject& fault);
  void ClearFault(const std::string& path);
  QJsonArray Records() const;
  QJsonArray Files() const;
  QJsonArray Logs() const;

  // Settings that point the library's defaults at this session and trust its CA.
  WebServiceSettings Settings() const;
  void Install() const { InstallWebServiceSettings(Settings()); }

 private:
  std::string id_;
  std::string root_;
};

// The raw target of a record split into its path and its query items, decoded.
struct RecordedRequest {
  std::string method;
  std::string target;  // as received
  std::string path;    // below the session root
  std::vector<std::pair<std::string, std::string>> query;  // in wire order, decoded
  std::string rawQuery;
  std::string body;
  QJsonArray headers;
  double receivedAt = 0;
  double answeredAt = 0;
  bool tlsSessionReused = false;  // the connection resumed an earlier TLS session
  std::string Header(const std::string& name) const;
};
std::vector<RecordedRequest> ParseRecords(const QJsonArray& records);

// Captures what is written to std::cout while it lives.
class CoutCapture {
 public:
  CoutCapture();
  ~CoutCapture();
  std::string Text() const;

 private:
  std::ostringstream* buffer_;
  std::streambuf* previous_;
};

}  // namespace vell::testing
