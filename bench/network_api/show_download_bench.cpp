// Times the parallel show download against curl fetching the same links from the
// same local fake web service in the same run, and measures the growth of this
// process's peak resident memory (VmHWM) over the downloads.
#include "show_download.h"
#include "web_service_settings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

QJsonDocument Control(const QByteArray& verb, const std::string& path, const QJsonObject& body = {}) {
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

long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

void MakeShow(const fs::path& folder, int files, std::size_t bytes) {
  fs::create_directories(folder / "data");
  // Written in pieces, so the bench's own memory stays out of the peak it measures.
  std::vector<char> block(1024 * 1024);
  for (int i = 0; i < files; ++i) {
    std::ofstream file(folder / "data" / ("song" + std::to_string(i) + ".ogg"), std::ios::binary);
    for (std::size_t written = 0; written < bytes; written += block.size()) {
      for (std::size_t j = 0; j < block.size(); j += 4096) block[j] = static_cast<char>(QRandomGenerator::global()->generate());
      file.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - written)));
    }
  }
}

double TimeCurl(const QJsonArray& files, const fs::path& out) {
  fs::create_directories(out);
  const fs::path config = out / "curl.config";
  {
    std::ofstream list(config);
    for (const QJsonValue& file : files) {
      const QJsonObject entry = file.toObject();
      list << "url = \"" << entry.value("link").toString().toStdString() << "\"\n"
           << "output = \"" << (out / entry.value("cloud_id").toString().toStdString()).string() << "\"\n";
    }
  }
  const auto start = Clock::now();
  const int code = QProcess::execute("curl", {"--parallel", "--parallel-max", "16", "--silent", "--no-progress-meter", "--show-error",
                                              "--fail", "--cacert", QString::fromStdString(Env("VELL_FAKE_WEB_CA")),
                                              "--config", QString::fromStdString(config.string())});
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (code != 0) std::cerr << "curl failed with " << code << std::endl;
  return seconds;
}

// Swallows the library's trace. The file threads write to std::cout at the same time,
// which std::cout itself allows but a string stream does not, so nothing is kept.
class DiscardingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

double TimeLibrary(const fs::path& root) {
  CurrentShow show;
  show.show_folder = "/bench/Show";
  auto callbacks = std::make_shared<vell::networking::DownloadCallbacks>();
  callbacks->statusUpdate = [](std::string) {};
  callbacks->failureMessage = [](std::string text) { std::cerr << text << std::endl; };
  callbacks->progressUpdate = [](std::string, std::uint64_t, std::uint64_t) {};
  callbacks->totalSize = [](long) {};
  callbacks->errorReport = [](std::string) {};
  DiscardingBuffer quiet;
  std::streambuf* previous = std::cout.rdbuf(&quiet);
  const auto start = Clock::now();
  vell_download::PerformShowDownload(show, callbacks, nullptr, root.string(), nullptr);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::cout.rdbuf(previous);
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Scenario(const char* title, int files, std::size_t bytes, int rounds, long baseline) {
  QTemporaryDir work;
  const fs::path served = fs::path(work.path().toStdString()) / "served";
  MakeShow(served, files, bytes);
  const QJsonObject session = Control("POST", "/sessions", {{"show_folder", QString::fromStdString(served.string())}}).object();
  const std::string id = session.value("id").toString().toStdString();
  vell::networking::WebServiceSettings settings;
  settings.baseUrl = session.value("api").toString().toStdString();
  settings.caCertificateFile = Env("VELL_FAKE_WEB_CA");
  vell::networking::InstallWebServiceSettings(settings);
  const QJsonArray list = Control("GET", "/sessions/" + id + "/files").array();

  std::vector<double> curl, library;
  for (int round = 0; round < rounds; ++round) {
    const fs::path out = fs::path(work.path().toStdString()) / ("round" + std::to_string(round));
    curl.push_back(TimeCurl(list, out / "curl"));
    library.push_back(TimeLibrary(out / "library"));
    fs::remove_all(out);
  }
  const double total = double(files) * double(bytes) / (1024.0 * 1024.0);
  std::cout << title << ": " << total << " MiB, median of " << rounds << " rounds\n"
            << "  curl --parallel --parallel-max 16: " << Median(curl) << " s\n"
            << "  PerformShowDownload:               " << Median(library) << " s\n"
            << "  ratio library / curl:              " << Median(library) / Median(curl) << "\n"
            << "  VmHWM growth so far:               " << (PeakResidentKiB() - baseline) / 1024.0 << " MiB"
            << std::endl;
  Control("DELETE", "/sessions/" + id);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (Env("VELL_FAKE_WEB_CONTROL").empty()) {
    std::cerr << "Start the services first: source tools/lib/services.sh; vell_start_services" << std::endl;
    return 2;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const long baseline = PeakResidentKiB();
  std::cout << "VmHWM at start: " << baseline / 1024.0 << " MiB" << std::endl;
  Scenario("200 files of 1 MiB", 200, 1024 * 1024, rounds, baseline);
  Scenario("5 files of 50 MiB", 5, 50 * 1024 * 1024, rounds, baseline);
  return 0;
}
