// Outgoing cue timing: cues with random delays of 0 to 50 ms are handed to the
// sender with at most 8 pending; a loopback receiver timestamps each arrival.
// The error is arrival minus (hand-over time + delay); arrivals are the
// kernel's receive timestamps, so the receiver's own scheduling does not count.
// Side by side, a bare thread at the senders' priority sleeps to absolute
// deadlines and notes how late it wakes: the machine's own floor (a virtual
// machine's CPUs can stall for milliseconds whatever the priority).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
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

bool RaiseToSenderPriority() {
  sched_param parameters{};
  parameters.sched_priority = vell::kCueSenderRealTimePriority;
  return pthread_setschedparam(pthread_self(), SCHED_RR, &parameters) == 0;
}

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

  std::atomic<bool> cuesDone{false};
  std::vector<double> floorLateness;
  std::thread floor([&] {
    RaiseToSenderPriority();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> micros(0, 5000);
    while (!cuesDone) {
      timespec deadline;
      clock_gettime(CLOCK_MONOTONIC, &deadline);
      const long long target = deadline.tv_sec * 1000000000LL + deadline.tv_nsec + micros(random) * 1000LL;
      deadline.tv_sec = time_t(target / 1000000000LL);
      deadline.tv_nsec = long(target % 1000000000LL);
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
      timespec woke;
      clock_gettime(CLOCK_MONOTONIC, &woke);
      floorLateness.push_back(double(woke.tv_sec * 1000000000LL + woke.tv_nsec - target) / 1000.0);
    }
  });

  // The player hands cues over from its real-time notification thread; so does
  // this feeder where the system allows it, so that its own preemption between
  // noting the intended time and the hand-over does not count as the sender's.
  bool feederRealTime = false;
  std::thread feeder([&] {
    feederRealTime = RaiseToSenderPriority();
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
  });
  feeder.join();
  cuesDone = true;
  floor.join();
  ::close(fd);

  std::vector<double> errors;
  for (int i = 0; i < kCues; ++i)
    if (arrived[i] != Clock::time_point())
      errors.push_back(std::chrono::duration<double, std::micro>(arrived[i] - due[i]).count());
  const Percentiles p = ComputePercentiles(errors);
  PrintPercentiles("outgoing cue timing: arrival - intended (<= 8 pending)", p);
  std::printf("%-52s %d of %d cues arrived; %s\n", "", int(errors.size()), kCues,
              feederRealTime ? "handed over from a real-time thread, senders at real-time priority"
                             : "real-time priority refused: all threads at normal priority");
  PrintPercentiles("  (floor: bare sleep to an absolute deadline, lateness)", ComputePercentiles(floorLateness));
  return int(errors.size()) == kCues && p.p99 <= 2000.0;
}
