#pragma once
// Plain POSIX UDP sending for the benchmarks, so the sender's own cost stays
// small and outside Qt.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

class UdpSender {
 public:
  UdpSender(const char* ip, unsigned short port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    to_.sin_family = AF_INET;
    to_.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &to_.sin_addr);
  }
  ~UdpSender() { ::close(fd_); }
  bool Send(const std::string& bytes) {
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) ==
           ssize_t(bytes.size());
  }

 private:
  int fd_;
  sockaddr_in to_{};
};

inline std::string OscString(const std::string& s) {
  std::string out = s;
  out.push_back('\0');
  while (out.size() % 4 != 0) out.push_back('\0');
  return out;
}
