// OSC performance figures, measured side by side in one run:
//  - loss: a burst of 10,000 cheap commands from another process, sent as fast
//    as it can, into the OSC server; every one must arrive;
//  - latency: commands paced at 1,000 per second, from send to the player call
//    (needs a show folder: --show <folder>);
//  - outgoing cue timing: cues with random delays, at most 8 pending, from the
//    intended send time to the arrival at a loopback receiver.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_parts.h"
#include "udp_burst_sender.h"

namespace {

int RunBurstSender(unsigned short port, int count) {
  UdpSender sender("127.0.0.1", port);
  const std::string datagram = OscString("/vell/nextmarker");
  int sent = 0;
  for (int i = 0; i < count; ++i) sent += sender.Send(datagram) ? 1 : 0;
  std::printf("%d\n", sent);
  return sent == count ? 0 : 1;
}

// A CPU hog for the controlled load: spins until it is killed.
int Spin() {
  volatile unsigned long long n = 0;
  for (;;) n = n + 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--burst") == 0) return RunBurstSender(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc == 2 && std::strcmp(argv[1], "--spin") == 0) return Spin();

  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures reach the terminal even if exit goes wrong
  QCoreApplication app(argc, argv);
  std::string showFolder;
#ifdef VELL_DEMO_SHOW_DIR
  showFolder = VELL_DEMO_SHOW_DIR;
#endif
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--show") == 0) showFolder = argv[i + 1];

  std::string only;
  int load = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
    if (std::strcmp(argv[i], "--load") == 0) load = std::atoi(argv[i + 1]);
  }
  // A load of our own on top of whatever else the machine runs: busy processes
  // at normal priority, stopped when the figures are taken.
  std::vector<std::unique_ptr<QProcess>> hogs;
  for (int i = 0; i < load; ++i) {
    hogs.push_back(std::make_unique<QProcess>());
    hogs.back()->start(QCoreApplication::applicationFilePath(), {"--spin"});
    hogs.back()->waitForStarted();
  }
  std::printf("load: %d busy processes of this benchmark on %u CPUs\n", load, std::thread::hardware_concurrency());
  bool ok = true;
  if (only.empty() || only == "loss") ok = RunLossBench(QCoreApplication::applicationFilePath(), 10000) && ok;
  if (only.empty() || only == "latency") ok = RunLatencyBench(showFolder) && ok;
  if (only.empty() || only == "cues") ok = RunCueTimingBench() && ok;
  for (auto& hog : hogs) {
    hog->kill();
    hog->waitForFinished();
  }
  return ok ? 0 : 1;
}

#if !VELL_OSC_BENCH_PLAYER
bool RunLatencyBench(const std::string&) {
  std::printf("latency: skipped, the player is not part of this build\n");
  return true;
}
#endif
