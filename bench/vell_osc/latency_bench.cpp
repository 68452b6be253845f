// Command latency: /vell/volume commands paced at 1,000 per second go over
// loopback into the OSC server, whose processor acts on the real player of a
// show; the time from the send to the player's SetVolume call is measured.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>

#include "bench_parts.h"
#include "bench_stats.h"
#include "osc_server.h"
#include "udp_burst_sender.h"
#include "vell_osc_callbacks.h"
#include "vell_player/ad2_audio_interface.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCommands = 3000;

// The product's player, with the moment of each volume call noted first.
class TimedPlayer : public vell::Ad2AudioInterface {
 public:
  using vell::Ad2AudioInterface::Ad2AudioInterface;
  using vell::Ad2AudioInterface::SetVolume;
  void SetVolume(double linear) override {
    const auto now = Clock::now();
    if (calls < kCommands) called[calls] = now;
    ++calls;
    vell::Ad2AudioInterface::SetVolume(linear);
  }
  std::vector<Clock::time_point> called = std::vector<Clock::time_point>(kCommands);
  int calls = 0;
};

std::string VolumeCommand(float decibels) {
  uint32_t word;
  std::memcpy(&word, &decibels, sizeof word);
  word = htonl(word);
  return OscString("/vell/volume") + OscString(",f") + std::string(reinterpret_cast<char*>(&word), 4);
}

}  // namespace

bool RunLatencyBench(const std::string& showFolder) {
  if (showFolder.empty()) {
    std::printf("%-52s skipped: no --show <folder> given\n", "latency: paced commands, send to player call");
    return true;
  }
  QTemporaryDir dataFolder;
  std::shared_ptr<TimedPlayer> player;
  try {
    player = std::make_shared<TimedPlayer>(showFolder, dataFolder.path().toStdString(), nullptr);
  } catch (const std::exception& e) {
    std::printf("latency: cannot open the show: %s\n", e.what());
    return false;
  }
  std::cout.setstate(std::ios::failbit);
  auto server = std::make_unique<vell::osc::OscServer>(
      0, std::make_unique<vell::VellOscCallbacks>(player, "Bench Show"));
  std::cout.clear();

  std::vector<Clock::time_point> sent(kCommands);
  std::atomic<bool> done{false};
  std::thread sender([&, port = server->Port()] {
    UdpSender udp("127.0.0.1", port);
    const auto start = Clock::now() + std::chrono::milliseconds(50);
    for (int i = 0; i < kCommands; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
      const std::string datagram = VolumeCommand(-float(i % 40));
      sent[i] = Clock::now();
      udp.Send(datagram);
    }
    done = true;
  });
  // A blocking event loop, as in the program: the socket wakes it.
  QEventLoop loop;
  QTimer check;
  const auto deadline = Clock::now() + std::chrono::seconds(kCommands / 1000 + 5);
  QObject::connect(&check, &QTimer::timeout, [&] {
    if ((player->calls >= kCommands && done) || Clock::now() > deadline) loop.quit();
  });
  check.start(50);
  loop.exec();
  sender.join();
  std::cout.setstate(std::ios::failbit);
  server.reset();
  std::cout.clear();
  player->Shutdown();

  std::vector<double> latencies;
  const int matched = std::min(player->calls, kCommands);
  for (int i = 0; i < matched; ++i)
    latencies.push_back(std::chrono::duration<double, std::micro>(player->called[i] - sent[i]).count());
  const Percentiles p = ComputePercentiles(latencies);
  PrintPercentiles("latency: paced 1000/s, send to player call", p);
  return matched == kCommands && p.p99 <= 1000.0;
}
