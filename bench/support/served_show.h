#pragma once
// A show served by the local fake web service for the download benchmarks: its
// files are made in a folder (random bytes, so nothing compresses, or copies of one
// song), a session of the service serves them, and the library's web settings point
// at that session until the object goes. Needs the services (source tools/lib/services.sh;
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
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "progress_callback.h"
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
  // `files` files of `bytes` bytes each under folder/data; each a copy of `song`
  // when it is given (its size then counts).
  ServedShow(const std::filesystem::path& folder, int files, std::size_t bytes, const std::filesystem::path& song = {}) {
    std::filesystem::create_directories(folder / "data");
    // Written in pieces, so the bench's own memory stays small.
    std::vector<char> block(1024 * 1024);
    for (int i = 0; i < files; ++i) {
      const std::filesystem::path path = folder / "data" / ("song" + std::to_string(i) + ".ogg");
      if (!song.empty()) {
        std::filesystem::copy_file(song, path, std::filesystem::copy_options::overwrite_existing);
        continue;
      }
      std::ofstream file(path, std::ios::binary);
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

// Callbacks for a download timed alone: only a failed file is said, on standard error.
inline std::shared_ptr<vell::networking::DownloadCallbacks> QuietDownloadCallbacks() {
  auto callbacks = std::make_shared<vell::networking::DownloadCallbacks>();
  callbacks->statusUpdate = [](std::string) {};
  callbacks->failureMessage = [](std::string text) { std::cerr << text << std::endl; };
  callbacks->progressUpdate = [](std::string, std::uint64_t, std::uint64_t) {};
  callbacks->totalSize = [](long) {};
  callbacks->errorReport = [](std::string) {};
  return callbacks;
}

// Swallows the library's trace. The file threads write to std::cout at the same
// time, which std::cout itself allows but a string stream does not, so nothing is kept.
class DiscardingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

}  // namespace bench
