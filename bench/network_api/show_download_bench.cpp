// Times the parallel show download against curl fetching the same links from the
// same local fake web service in the same run, and measures the growth of this
// process's peak resident memory (VmHWM) over the downloads.
#include "served_show.h"
#include "show_download.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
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
                                              "--fail", "--cacert", QString::fromStdString(bench::Env("VELL_FAKE_WEB_CA")),
                                              "--config", QString::fromStdString(config.string())});
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (code != 0) std::cerr << "curl failed with " << code << std::endl;
  return seconds;
}

double TimeLibrary(const fs::path& root) {
  CurrentShow show;
  show.show_folder = "/bench/Show";
  auto callbacks = std::make_shared<vell::networking::DownloadCallbacks>();
  callbacks->statusUpdate = [](std::string) {};
  callbacks->failureMessage = [](std::string text) { std::cerr << text << std::endl; };
  callbacks->progressUpdate = [](std::string, std::uint64_t, std::uint64_t) {};
  callbacks->totalSize = [](long) {};
  callbacks->errorReport = [](std::string) {};
  bench::DiscardingBuffer quiet;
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
  const bench::ServedShow served(fs::path(work.path().toStdString()) / "served", files, bytes);
  const QJsonArray list = bench::FakeServiceControl("GET", "/sessions/" + served.SessionId() + "/files").array();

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
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (bench::Env("VELL_FAKE_WEB_CONTROL").empty()) {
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
