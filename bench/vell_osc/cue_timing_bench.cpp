// Outgoing cue timing: cues with random delays of 0 to 50 ms are handed to the
// sender with at most 8 pending; a loopback receiver timestamps each arrival.
// The error is arrival minus (hand-over time + delay); arrivals are the
// kernel's receive timestamps, so the receiver's own scheduling does not count.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QThread>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "bench_parts.h"
#include "bench_stats.h"
#include "cl/events.h"
#include "cl/records.h"
#include "vell_player_osc_callback.h"

using Clock = std::chrono::system_clock;  // the clock of the kernel's receive timestamps

namespace {

constexpr int kCues = 2000;
constexpr int kMaxPending = 8;

}  // namespace

bool RunCueTimingBench() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);

  std::vector<Clock::time_point> due(kCues), arrived(kCues);
  std::atomic<int> received{0};
  std::thread receiver([&] {
    char buffer[512];
    while (received < kCues) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) break;
      char control[256];
      iovec io{buffer, sizeof buffer};
      msghdr header{};
      header.msg_iov = &io;
      header.msg_iovlen = 1;
      header.msg_control = control;
      header.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(fd, &header, 0);
      auto now = Clock::now();
      for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
          timespec stamp;
          std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
          now = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
              std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
        }
      }
      // "/cue" then ",i" then the cue's index.
      if (n < 16) continue;
      const int index = int(ntohl(*reinterpret_cast<uint32_t*>(buffer + 12)));
      if (index >= 0 && index < kCues) arrived[index] = now;
      ++received;
    }
  });

  {
    auto sender = std::make_shared<vell::VellPlayerOscCallback>(ntohs(address.sin_port));
    std::mt19937 random(42);
    std::uniform_int_distribution<unsigned> delays(0, 50);
    for (int i = 0; i < kCues; ++i) {
      // Keep at most kMaxPending cues in flight.
      while (i - received.load() >= kMaxPending) std::this_thread::sleep_for(std::chrono::microseconds(100));
      const unsigned delay = delays(random);
      CL::Osc cue(0, "S", CL::OscProperties("/cue " + std::to_string(i), ""));
      due[i] = Clock::now() + std::chrono::milliseconds(delay);
      sender->ExecuteEvent(cue, delay);
    }
    receiver.join();
  }
  ::close(fd);

  std::vector<double> errors;
  for (int i = 0; i < kCues; ++i)
    if (arrived[i] != Clock::time_point())
      errors.push_back(std::chrono::duration<double, std::micro>(arrived[i] - due[i]).count());
  const Percentiles p = ComputePercentiles(errors);
  PrintPercentiles("outgoing cue timing: arrival - intended (<= 8 pending)", p);
  std::printf("%-52s %d of %d cues arrived\n", "", int(errors.size()), kCues);
  return int(errors.size()) == kCues && p.p99 <= 2000.0;
}
