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
    vell::Ad2AudioInterface::SetVolume(linear);
    if (calls < kCommands) {
      called[calls] = now;
      inside[calls] = std::chrono::duration<double, std::micro>(Clock::now() - now).count();
    }
    ++calls;
  }
  std::vector<double> inside = std::vector<double>(kCommands);
  std::vector<Clock::time_point> called = std::vector<Clock::time_point>(kCommands);
  int calls = 0;
};

std::string VolumeCommand(float decibels) {
  uint32_t word;
  std::memcpy(&word, &decibels, sizeof word);
  word = htonl(word);
  return OscString("/vell/volume") + OscString(",f") + std::string(reinterpret_cast<char*>(&word), 4);
}

// Where a processor notes the moment of each volume call.
struct CallTimes {
  std::vector<Clock::time_point> called = std::vector<Clock::time_point>(kCommands);
  int calls = 0;
  void Note(Clock::time_point now) {
    if (calls < kCommands) called[calls] = now;
    ++calls;
  }
};

class TimestampingProcessor : public vell::osc::OscProcInterface {
 public:
  explicit TimestampingProcessor(CallTimes* times) : times_(times) {}
  void SetVolume(float) override { times_->Note(Clock::now()); }

 private:
  CallTimes* times_;
};

// Sends kCommands volume commands at 1,000 per second to the server and
// returns the send-to-call latencies in microseconds.
std::vector<double> MeasurePaced(vell::osc::OscServer& server, const int& calls,
                                 const std::vector<Clock::time_point>& called) {
  std::vector<Clock::time_point> sent(kCommands);
  std::atomic<bool> done{false};
  std::thread sender([&, port = server.Port()] {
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
    if ((calls >= kCommands && done) || Clock::now() > deadline) loop.quit();
  });
  check.start(50);
  loop.exec();
  sender.join();
  std::vector<double> latencies;
  for (int i = 0; i < std::min(calls, kCommands); ++i)
    latencies.push_back(std::chrono::duration<double, std::micro>(called[i] - sent[i]).count());
  return latencies;
}

std::unique_ptr<vell::osc::OscServer> Serve(std::unique_ptr<vell::osc::OscProcInterface> processor) {
  std::cout.setstate(std::ios::failbit);  // keep the opening and closing lines out of the figures
  auto server = std::make_unique<vell::osc::OscServer>(0, std::move(processor));
  std::cout.clear();
  return server;
}

void Close(std::unique_ptr<vell::osc::OscServer>& server) {
  std::cout.setstate(std::ios::failbit);
  server.reset();
  std::cout.clear();
}

}  // namespace

bool RunLatencyBench(const std::string& showFolder) {
  // The OSC path alone: socket, event loop, decoding and dispatch.
  CallTimes times;
  auto server = Serve(std::make_unique<TimestampingProcessor>(&times));
  const Percentiles own = ComputePercentiles(MeasurePaced(*server, times.calls, times.called));
  Close(server);
  PrintPercentiles("latency: paced 1000/s, send to processor call", own);

  if (showFolder.empty()) {
    std::printf("%-52s skipped: no --show <folder> given\n", "latency: paced 1000/s, send to player call");
    return own.count == size_t(kCommands) && own.p99 <= 1000.0;
  }
  QTemporaryDir dataFolder;
  std::shared_ptr<TimedPlayer> player;
  try {
    player = std::make_shared<TimedPlayer>(showFolder, dataFolder.path().toStdString(), nullptr);
  } catch (const std::exception& e) {
    std::printf("latency: cannot open the show: %s\n", e.what());
    return false;
  }
  server = Serve(std::make_unique<vell::VellOscCallbacks>(player, "Bench Show"));
  const Percentiles full = ComputePercentiles(MeasurePaced(*server, player->calls, player->called));
  Close(server);
  player->Shutdown();
  PrintPercentiles("latency: paced 1000/s, send to player call", full);
  PrintPercentiles("  (time inside the player's SetVolume)", ComputePercentiles(player->inside));
  return full.count == size_t(kCommands) && full.p99 <= 1000.0;
}
