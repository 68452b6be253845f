// Command latency: /vell/volume commands paced at 1,000 per second go over
// loopback into the OSC server, whose processor acts on the real player of a
// show; the time from the send to the player's SetVolume call is measured. Each
// command carries a level of its own, by which its call is told: a command that
// waited while a newer one came is merged into it (no call of its own) and is
// counted apart, not timed.
// Beside it: the OSC path alone into a timestamping processor, both also timed
// from the kernel's arrival time of each datagram, the same datagrams at the
// same moments into a plain receiving thread (what loopback and a wake-up cost
// on this machine right then), and the reader and dispatcher alone.
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>

#include "bench_parts.h"
#include "bench_stats.h"
#include "osc_dispatch.h"
#include "osc_message.h"
#include "osc_server.h"
#include "udp_burst_sender.h"
#include "vell_osc_callbacks.h"
#include "vell_player/ad2_audio_interface.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCommands = 3000;

// The server's socket, found by its port, and the kernel's arrival time of the
// last datagram read from it (SIOCGSTAMPNS): from there to the call is the part
// that is the program's own (event loop wake-up, read, decoding, dispatch).
int serverSocket = -1;

int FindUdpSocketBoundTo(unsigned short port) {
  for (int fd = 0; fd < 4096; ++fd) {
    int type = 0;
    socklen_t typeLength = sizeof type;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_DGRAM) continue;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
    if (address.ss_family == AF_INET && ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port) == port) return fd;
    if (address.ss_family == AF_INET6 && ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port) == port) return fd;
  }
  return -1;
}

// Microseconds since the last datagram arrived; negative when unknown.
double MicrosecondsSinceArrival() {
  timespec stamp{};
  if (serverSocket < 0 || ::ioctl(serverSocket, SIOCGSTAMPNS, &stamp) != 0) return -1;
  const auto arrived = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
  return std::chrono::duration<double, std::micro>(std::chrono::system_clock::now() - arrived).count();
}

std::vector<double> Known(const std::vector<double>& values) {
  std::vector<double> known;
  for (double v : values)
    if (v >= 0) known.push_back(v);
  return known;
}

// Command i sets -(i+1)/100 dB, so the gain that reaches a call tells which command
// it is (and the player's own unity gain is none of them).
std::string VolumeCommand(int index) {
  float decibels = -float(index + 1) / 100.0f;
  uint32_t word;
  std::memcpy(&word, &decibels, sizeof word);
  word = htonl(word);
  return OscString("/vell/volume") + OscString(",f") + std::string(reinterpret_cast<char*>(&word), 4);
}

// The command a gain came from; -1 for none of them.
int CommandOfGain(double gain) {
  if (!(gain > 0)) return -1;
  const long long index = std::llround(-2000.0 * std::log10(gain)) - 1;
  return index >= 0 && index < kCommands ? int(index) : -1;
}

// Where a processor notes the moment of each command's volume call.
struct CallTimes {
  std::vector<Clock::time_point> called = std::vector<Clock::time_point>(kCommands);
  std::vector<double> fromArrival = std::vector<double>(kCommands, -1);
  std::vector<char> seen = std::vector<char>(kCommands, 0);
  // Noted; returns the command's index or -1.
  int Note(Clock::time_point now, double gain) {
    const double sinceArrival = MicrosecondsSinceArrival();
    const int index = CommandOfGain(gain);
    if (index < 0 || seen[size_t(index)]) return -1;
    seen[size_t(index)] = 1;
    called[size_t(index)] = now;
    fromArrival[size_t(index)] = sinceArrival;
    return index;
  }
  bool LastCalled() const { return seen.back() != 0; }
};

// The product's player, with the moment of each volume call noted first.
class TimedPlayer : public vell::Ad2AudioInterface {
 public:
  using vell::Ad2AudioInterface::Ad2AudioInterface;
  using vell::Ad2AudioInterface::SetVolume;
  void SetVolume(double linear) override {
    const auto now = Clock::now();
    const int index = times.Note(now, linear);
    vell::Ad2AudioInterface::SetVolume(linear);
    if (index >= 0) inside[size_t(index)] = std::chrono::duration<double, std::micro>(Clock::now() - now).count();
  }
  CallTimes times;
  std::vector<double> inside = std::vector<double>(kCommands, -1);
};

class TimestampingProcessor : public vell::osc::OscProcInterface {
 public:
  explicit TimestampingProcessor(CallTimes* times) : times_(times) {}
  void SetVolume(float gain) override { times_->Note(Clock::now(), gain); }

 private:
  CallTimes* times_;
};

// A plain blocking socket read on a thread of its own at normal priority: what
// any receiver on this machine gets at the same moment.
class PlainReceiver {
 public:
  PlainReceiver() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    timeval timeout{2, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    thread_ = std::thread([this] {
      char buffer[512];
      while (count_ < kCommands && ::recv(fd_, buffer, sizeof buffer, 0) > 0) received_[size_t(count_++)] = Clock::now();
    });
  }
  ~PlainReceiver() {
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  unsigned short Port() const { return port_; }
  std::vector<double> Latencies(const std::vector<Clock::time_point>& sent) {
    thread_.join();
    std::vector<double> latencies;
    for (int i = 0; i < count_; ++i)
      latencies.push_back(std::chrono::duration<double, std::micro>(received_[size_t(i)] - sent[size_t(i)]).count());
    return latencies;
  }

 private:
  int fd_;
  unsigned short port_ = 0;
  int count_ = 0;
  std::vector<Clock::time_point> received_ = std::vector<Clock::time_point>(kCommands);
  std::thread thread_;
};

struct PacedFigures {
  std::vector<double> toCall, toPlainReceiver;
  int merged = 0;  // commands without a call of their own
};

// Sends kCommands volume commands at 1,000 per second to the server, and each
// also to a plain receiver beside it; returns the send-to-call and the
// send-to-plain-receiver latencies in microseconds.
PacedFigures MeasurePaced(vell::osc::OscServer& server, const CallTimes& times) {
  std::vector<Clock::time_point> sent(kCommands);
  PlainReceiver plain;
  std::atomic<bool> done{false};
  std::thread sender([&, port = server.Port()] {
    UdpSender udp("127.0.0.1", port);
    UdpSender beside("127.0.0.1", plain.Port());
    const auto start = Clock::now() + std::chrono::milliseconds(50);
    for (int i = 0; i < kCommands; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
      const std::string datagram = VolumeCommand(i);
      sent[size_t(i)] = Clock::now();
      udp.Send(datagram);
      beside.Send(datagram);
    }
    done = true;
  });
  // A blocking event loop, as in the program: the socket wakes it.
  QEventLoop loop;
  QTimer check;
  const auto deadline = Clock::now() + std::chrono::seconds(kCommands / 1000 + 5);
  QObject::connect(&check, &QTimer::timeout, [&] {
    if ((times.LastCalled() && done) || Clock::now() > deadline) loop.quit();
  });
  check.start(50);
  loop.exec();
  sender.join();
  PacedFigures figures;
  for (int i = 0; i < kCommands; ++i) {
    if (times.seen[size_t(i)])
      figures.toCall.push_back(
          std::chrono::duration<double, std::micro>(times.called[size_t(i)] - sent[size_t(i)]).count());
    else
      ++figures.merged;
  }
  figures.toPlainReceiver = plain.Latencies(sent);
  return figures;
}

// The reader and the dispatcher alone: from a datagram in memory to the call.
std::vector<double> MeasureDecodeAndDispatch() {
  CallTimes times;
  TimestampingProcessor processor(&times);
  std::vector<double> costs;
  for (int i = 0; i < kCommands; ++i) {
    const std::string datagram = VolumeCommand(i);
    const auto start = Clock::now();
    size_t consumed = 0;
    const vell::osc::OscMessage message = vell::osc::ParseOscMessage(
        reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size(), consumed);
    vell::osc::DispatchOscMessage(&processor, message);
    costs.push_back(std::chrono::duration<double, std::micro>(times.called[size_t(i)] - start).count());
  }
  return costs;
}

void PrintMerged(int merged) {
  std::printf("%-52s %d of %d (a newer level came before they were taken; not timed)\n", "  (merged into a later command)",
              merged, kCommands);
}

std::unique_ptr<vell::osc::OscServer> Serve(std::unique_ptr<vell::osc::OscProcInterface> processor) {
  std::cout.setstate(std::ios::failbit);  // keep the opening and closing lines out of the figures
  auto server = std::make_unique<vell::osc::OscServer>(0, std::move(processor));
  std::cout.clear();
  serverSocket = FindUdpSocketBoundTo(server->Port());
  MicrosecondsSinceArrival();  // the first ask turns the kernel's timestamps on
  return server;
}

void Close(std::unique_ptr<vell::osc::OscServer>& server) {
  std::cout.setstate(std::ios::failbit);
  server.reset();
  std::cout.clear();
  serverSocket = -1;
}

}  // namespace

bool RunLatencyBench(const std::string& showFolder) {
  PrintPercentilesMicroseconds("latency: reading and dispatch alone", ComputePercentiles(MeasureDecodeAndDispatch()));

  // The OSC path alone: socket, event loop, decoding and dispatch.
  CallTimes times;
  auto server = Serve(std::make_unique<TimestampingProcessor>(&times));
  const PacedFigures ownFigures = MeasurePaced(*server, times);
  Close(server);
  const Percentiles own = ComputePercentiles(ownFigures.toCall);
  PrintPercentiles("latency: paced 1000/s, send to processor call", own);
  PrintPercentiles("  (from the datagram's arrival: the OSC part)", ComputePercentiles(Known(times.fromArrival)));
  PrintPercentiles("  (beside it: send to a plain receiving thread)", ComputePercentiles(ownFigures.toPlainReceiver));
  PrintMerged(ownFigures.merged);
  const bool ownMet = times.LastCalled() && own.p99 <= 1000.0;

  if (showFolder.empty()) {
    std::printf("%-52s skipped: no --show <folder> given\n", "latency: paced 1000/s, send to player call");
    return ownMet;
  }
  QTemporaryDir dataFolder;
  std::shared_ptr<TimedPlayer> player;
  try {
    player = std::make_shared<TimedPlayer>(showFolder, dataFolder.path().toStdString(), nullptr);
  } catch (const std::exception& e) {
    std::printf("latency: cannot open the show: %s\n", e.what());
    return false;
  }
  // Volume changes matter while the show plays, when the player's fill is busy.
  player->Play();
  for (int i = 0; i < 200 && !player->GetIsPlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool playing = player->GetIsPlaying();
  server = Serve(std::make_unique<vell::VellOscCallbacks>(player, "Bench Show"));
  const PacedFigures fullFigures = MeasurePaced(*server, player->times);
  const bool playedThrough = player->GetIsPlaying();
  const std::string song = player->GetCurrentSongNumber();
  Close(server);
  player->Stop();
  player->Shutdown();
  const Percentiles full = ComputePercentiles(fullFigures.toCall);
  PrintPercentiles("latency: paced 1000/s, send to player call", full);
  std::printf("%-52s song %s %s\n", "  (while the player plays)", song.c_str(),
              playing && playedThrough ? "played all through the run" : "was NOT playing all through the run");
  PrintPercentiles("  (from the datagram's arrival to the call)", ComputePercentiles(Known(player->times.fromArrival)));
  PrintPercentiles("  (time inside the player's SetVolume)", ComputePercentiles(Known(player->inside)));
  PrintPercentiles("  (beside it: send to a plain receiving thread)", ComputePercentiles(fullFigures.toPlainReceiver));
  PrintMerged(fullFigures.merged);
  return ownMet && player->times.LastCalled() && full.p99 <= 1000.0;
}
