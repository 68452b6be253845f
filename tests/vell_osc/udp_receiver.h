/*
 * The constructor binds the socket and starts a reader thread, which appends to one list; the
 * test's thread looks at that list through Received, Count and WaitFor, under the same mutex. The
 * destructor sets the stop flag, joins the thread and only then closes the socket, so the reader
 * never polls a closed descriptor.
 */
#pragma once
// A loopback receiver for tests: a UDP socket read on its own thread, which keeps
// every datagram with the steady-clock time it arrived.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class UdpReceiver {
 public:
  struct Datagram {
    std::string bytes;
    std::chrono::steady_clock::time_point arrived;
  };

  explicit UdpReceiver(const char* ip = "127.0.0.1", unsigned short port = 0) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &address.sin_addr);
    // A failed bind is only remembered, so a test that asks for a fixed port should check bound().
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    // With port 0 the system chooses, and the real number is read back here.
    port_ = ntohs(address.sin_port);
    reader_ = std::thread([this] { Read(); });
  }
  ~UdpReceiver() {
    stop_ = true;
    reader_.join();
    ::close(fd_);
  }

  bool bound() const { return bound_; }
  unsigned short port() const { return port_; }
  std::vector<Datagram> Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
  }
  // Waits until `count` datagrams arrived or the time is up.
  bool WaitFor(size_t count, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (Count() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  void Read() {
    char buffer[65536];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 20 ms limit lets the loop notice the stop flag when no data comes.
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      // Taken before the lock, so waiting for the mutex doesn't delay the arrival time.
      const auto now = std::chrono::steady_clock::now();
      if (n < 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      received_.push_back({std::string(buffer, size_t(n)), now});
    }
  }

  int fd_ = -1;
  bool bound_ = false;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Datagram> received_;
  std::thread reader_;
};
