#include "udp_socket_wrapper.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QNetworkProxy>
#include <QUdpSocket>
#include <cerrno>
#include <cstring>

namespace vell::osc {

namespace {

// Datagrams read per system call, and the room for each: the largest a UDP
// datagram can be, so none is cut short.
constexpr int kBatch = 16;
constexpr std::size_t kDatagramRoom = 65536;

// SO_RCVBUF is capped by the system's limit; a privileged process may go past it
// with SO_RCVBUFFORCE, so that is tried first.
void RequestReceiveBuffer(int descriptor, int bytes) {
#ifdef SO_RCVBUFFORCE
  if (::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) return;
#endif
  ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

}  // namespace

QUdpSocketWrapper::QUdpSocketWrapper() = default;

QUdpSocketWrapper::~QUdpSocketWrapper() { close(); }

bool QUdpSocketWrapper::bind(QHostAddress address, quint16 port) {
  QUdpSocket socket;
  socket.setProxy(QNetworkProxy::NoProxy);  // commands come straight from the show network
  if (!socket.bind(address, port)) {
    error_ = socket.errorString();
    return false;
  }
  // The descriptor outlives Qt's socket object, which never reads it: the reader
  // thread does, with no event loop of Qt's involved.
  descriptor_ = ::fcntl(int(socket.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
  if (descriptor_ < 0) {
    error_ = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  port_ = socket.localPort();
  socket.close();
  ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) | O_NONBLOCK);
  RequestReceiveBuffer(descriptor_, kReceiveBufferBytes);
  return true;
}

void QUdpSocketWrapper::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

int QUdpSocketWrapper::receiveBufferBytes() const {
  int bytes = 0;
  socklen_t size = sizeof bytes;
  if (descriptor_ < 0 || ::getsockopt(descriptor_, SOL_SOCKET, SO_RCVBUF, &bytes, &size) != 0) return 0;
  return bytes;
}

long QUdpSocketWrapper::ReadWaiting(const std::function<void(const char* data, std::size_t size)>& take,
                                    const std::function<bool()>& stop) {
  if (descriptor_ < 0) return 0;
  if (buffers_.empty()) buffers_.resize(kBatch * kDatagramRoom);
  iovec pieces[kBatch];
  mmsghdr messages[kBatch];
  long read = 0;
  while (!stop()) {
    for (int i = 0; i < kBatch; ++i) {
      pieces[i] = iovec{buffers_.data() + i * kDatagramRoom, kDatagramRoom};
      messages[i] = mmsghdr{};
      messages[i].msg_hdr.msg_iov = &pieces[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    const int count = ::recvmmsg(descriptor_, messages, kBatch, MSG_DONTWAIT, nullptr);
    if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      // A pending socket error (an ICMP report, say) is taken off, or it would wake the reader at once again.
      int error = 0;
      socklen_t size = sizeof error;
      ::getsockopt(descriptor_, SOL_SOCKET, SO_ERROR, &error, &size);
    }
    if (count <= 0) break;
    for (int i = 0; i < count; ++i) take(buffers_.data() + i * kDatagramRoom, messages[i].msg_len);
    read += count;
  }
  return read;
}

}  // namespace vell::osc
