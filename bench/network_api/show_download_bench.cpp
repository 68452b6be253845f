// Times the parallel show download against curl fetching the same links from the
// same local fake web service in the same run: the two alternate round by round
// (the order swapped every round, so that a change of the machine's load falls
// on both); each round gives the ratio library / curl, printed with the load.
// The growth of this process's peak resident memory (VmHWM) over the downloads
// is printed too. The last line is the many-files case (200 files of 1 MiB),
// where the parallel transfers matter most.
//
//   bench_show_download [rounds, default 5]
#include "paired_rounds.h"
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

// Returns the highest resident memory this process has reached, in KiB, or -1 when no such line is
// found. The kernel's figure is a high-water mark: freeing memory does not lower it, so only
// growth against an earlier reading says anything.
long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The label is six characters long, so substr(6) starts at the padding; stol skips that and
  // stops before the unit.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Fetches all files with one curl process, which reads its url and output pairs from a config
// file. Writing that file lies outside the timed part, while starting the curl process lies inside
// it.
double TimeCurl(const QJsonArray& files, const fs::path& out) {
  fs::create_directories(out);
  const fs::path config = out / "curl.config";
  {
    // The stream lives in its own block so that it is flushed and closed before curl opens the
    // file.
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

// Times one whole download into a fresh root. Standard output is silenced meanwhile, so printing
// to a terminal does not count towards the time.
double TimeLibrary(const fs::path& root) {
  CurrentShow show;
  show.show_folder = (root / "arbor_deck" / "Show").string();  // the download stores only into it
  const auto callbacks = bench::QuietDownloadCallbacks();
  bench::DiscardingBuffer quiet;
  std::streambuf* previous = std::cout.rdbuf(&quiet);
  const auto start = Clock::now();
  vell_download::PerformShowDownload(show, callbacks, nullptr, root.string(), nullptr);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The old buffer must be back before returning: quiet is a local, and std::cout would otherwise
  // keep a pointer to a destroyed object.
  std::cout.rdbuf(previous);
  return seconds;
}

struct Ratios {
  std::string title;
  std::vector<double> perPair;
};

Ratios Scenario(const std::string& title, int files, std::size_t bytes, int rounds, long baseline) {
  QTemporaryDir work;
  // Declared after work, so it is destroyed first, while the folder it was given still exists.
  const bench::ServedShow served(fs::path(work.path().toStdString()) / "served", files, bytes);
  // Asked for once and outside the timed part; curl uses the same links in every round.
  const QJsonArray list = bench::FakeServiceControl("GET", "/sessions/" + served.SessionId() + "/files").array();

  // The factors become double before they are multiplied: 5 files of 52428800 bytes give 250 MiB.
  const double total = double(files) * double(bytes) / (1024.0 * 1024.0);
  std::cout << title << ": " << total << " MiB a round, " << rounds << " rounds; load " << bench::MachineLoad()
            << std::endl;
  std::vector<double> curl, library;
  Ratios ratios{title, {}};
  for (int round = 0; round < rounds; ++round) {
    const fs::path out = fs::path(work.path().toStdString()) / ("round" + std::to_string(round));
    double curlSeconds = 0, librarySeconds = 0;
    // Even rounds run {true, false}, so curl goes first; odd rounds run {false, true}.
    for (const bool curlTurn : {round % 2 == 0, round % 2 != 0}) {
      if (curlTurn)
        curlSeconds = TimeCurl(list, out / "curl");
      else
        librarySeconds = TimeLibrary(out / "library");
    }
    // Each round starts with empty folders, and the disk holds one round's files at a time.
    fs::remove_all(out);
    curl.push_back(curlSeconds);
    library.push_back(librarySeconds);
    // Below 1 the library was faster: 2 s against curl's 4 s gives 0.5.
    ratios.perPair.push_back(librarySeconds / curlSeconds);
    std::cout << "  round " << round + 1 << (round % 2 == 0 ? " (curl first)" : " (library first)") << ": curl "
              << curlSeconds << " s, PerformShowDownload " << librarySeconds << " s, ratio "
              << librarySeconds / curlSeconds << "; load " << bench::MachineLoad() << std::endl;
  }
  const bench::Summary c = bench::Summarise(curl), l = bench::Summarise(library);
  // curl runs as a child process, so its memory is not part of the growth printed here.
  std::cout << "  curl --parallel --parallel-max 16: median " << c.median << " s (min " << c.min << ", max " << c.max
            << ")\n"
            << "  PerformShowDownload:               median " << l.median << " s (min " << l.min << ", max "
            << l.max << ")\n"
            << "  VmHWM growth so far:               " << (PeakResidentKiB() - baseline) / 1024.0 << " MiB"
            << std::endl;
  bench::PrintRatios(("  PerformShowDownload / curl, " + title).c_str(), ratios.perPair);
  return ratios;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (bench::Env("VELL_FAKE_WEB_CONTROL").empty()) {
    std::cerr << "Start the services first: source tools/lib/services.sh; vell_start_services" << std::endl;
    return 2;
  }
  // atoi gives 0 for text that is no number; the lower bound turns that, or a negative count, into
  // one round, so the summaries have at least one value.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // Read once before both scenarios, so the growth printed after the second also contains what the
  // first one caused.
  const long baseline = PeakResidentKiB();
  std::cout << "VmHWM at start: " << baseline / 1024.0 << " MiB" << std::endl;
  Scenario("5 files of 50 MiB", 5, 50 * 1024 * 1024, rounds, baseline);
  const Ratios many = Scenario("200 files of 1 MiB", 200, 1024 * 1024, rounds, baseline);
  std::printf("PerformShowDownload / curl --parallel, %s: median %.2f per pair over %zu pairs; load %s\n",
              many.title.c_str(), bench::Percentile(many.perPair, 0.5), many.perPair.size(),
              bench::MachineLoad().c_str());
  return 0;
}
