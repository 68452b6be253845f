#pragma once
// A steady stream of UDP datagrams to a loopback port, sent on a thread of its own
// at a set rate (in steps of a millisecond) for a set time or until stopped, as a
// feedback loop between two show-control devices or a runaway script sends them.
// The datagrams are taken from the list in turn. A flood that ends by itself lets
// a test go on even where the program under test never answers meanwhile. Plain POSIX sockets, so that the sender's own
// cost stays small and outside Qt.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

class UdpFlood {
 public:
  UdpFlood(unsigned short port, std::vector<std::string> datagrams, int perSecond,
           std::chrono::milliseconds lasting = std::chrono::hours(24))
      : datagrams_(std::move(datagrams)),
        perSecond_(perSecond),
        lasting_(lasting),
        fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    to_.sin_family = AF_INET;
    to_.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to_.sin_addr);
    thread_ = std::thread([this] { Run(); });
  }
  ~UdpFlood() {
    Stop();
    ::close(fd_);
  }
  // Ends the flood; returns once the last datagram has gone.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  long long Sent() const { return sent_; }
  // Datagrams sent per second since the start (until Stop).
  double Rate() const {
    const double seconds = std::chrono::duration<double>(end_.load() - start_).count();
    return seconds > 0 ? sent_ / seconds : 0;
  }

 private:
  using Clock = std::chrono::steady_clock;

  void Run() {
    start_ = Clock::now();
    auto tick = start_;
    long long ticks = 0;
    std::size_t next = 0;
    while (!stop_ && Clock::now() - start_ < lasting_) {
      tick += std::chrono::milliseconds(1);
      // A late tick sends what it owes, so the rate holds over the whole flood.
      const long long due = ++ticks * perSecond_ / 1000;
      while (sent_ < due && !stop_) {
        const std::string& bytes = datagrams_[next++ % datagrams_.size()];
        if (::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) < 0)
          break;
        ++sent_;
      }
      end_ = Clock::now();
      std::this_thread::sleep_until(tick);
    }
  }

  std::vector<std::string> datagrams_;
  int perSecond_;
  std::chrono::milliseconds lasting_;
  int fd_;
  sockaddr_in to_{};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> sent_{0};
  Clock::time_point start_;
  std::atomic<Clock::time_point> end_{};
};
