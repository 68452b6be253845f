#pragma once
// A show served by the local fake web service for the download benchmarks: its
// files are made in a folder (random bytes, so nothing compresses), a session of
// the service serves them, and the library's web settings point at that session
// until the object goes. Needs the services (source tools/lib/services.sh;
// vell_start_services), which export the control URL and the CA file.

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <streambuf>
#include <string>
#include <vector>

#include "web_service_settings.h"

namespace bench {

inline std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// One request to the fake service's control API; its JSON answer.
inline QJsonDocument FakeServiceControl(const QByteArray& verb, const std::string& path,
                                        const QJsonObject& body = {}) {
  QNetworkAccessManager manager;
  QNetworkRequest request(QUrl(QString::fromStdString(Env("VELL_FAKE_WEB_CONTROL") + path)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply = manager.sendCustomRequest(request, verb, QJsonDocument(body).toJson());
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
  reply->deleteLater();
  return answer;
}

class ServedShow {
 public:
  // `files` files of `bytes` bytes each under folder/data.
  ServedShow(const std::filesystem::path& folder, int files, std::size_t bytes) {
    std::filesystem::create_directories(folder / "data");
    // Written in pieces, so the bench's own memory stays small.
    std::vector<char> block(1024 * 1024);
    for (int i = 0; i < files; ++i) {
      std::ofstream file(folder / "data" / ("song" + std::to_string(i) + ".ogg"), std::ios::binary);
      for (std::size_t written = 0; written < bytes; written += block.size()) {
        for (std::size_t j = 0; j < block.size(); j += 4096)
          block[j] = static_cast<char>(QRandomGenerator::global()->generate());
        file.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - written)));
      }
    }
    const QJsonObject session =
        FakeServiceControl("POST", "/sessions", {{"show_folder", QString::fromStdString(folder.string())}}).object();
    id_ = session.value("id").toString().toStdString();
    vell::networking::WebServiceSettings settings;
    settings.baseUrl = session.value("api").toString().toStdString();
    settings.caCertificateFile = Env("VELL_FAKE_WEB_CA");
    vell::networking::InstallWebServiceSettings(settings);
  }
  ~ServedShow() { FakeServiceControl("DELETE", "/sessions/" + id_); }
  ServedShow(const ServedShow&) = delete;
  ServedShow& operator=(const ServedShow&) = delete;

  const std::string& SessionId() const { return id_; }

 private:
  std::string id_;
};

// Swallows the library's trace. The file threads write to std::cout at the same
// time, which std::cout itself allows but a string stream does not, so nothing is kept.
class DiscardingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

}  // namespace bench
