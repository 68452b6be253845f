#include "support/slow_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace player_test {

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes;
    size_t sent = 0;
};

// One client's connection and the relay's own to the server.
struct Pair {
    int client = -1;
    int server = -1;
    std::deque<Chunk> toClient;   // held back until due
    std::deque<Chunk> toServer;   // goes on at once
    bool closed = false;
    Pair() = default;
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
    ~Pair()
    {
        if (client >= 0)
            close(client);
        if (server >= 0)
            close(server);
    }
};

sockaddr_un AddressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    path.copy(address.sun_path, path.size());
    return address;
}

// Sends what is due of `queue` without blocking; false once the peer has gone.
bool SendDue(int fd, std::deque<Chunk>& queue, Clock::time_point now)
{
    while (!queue.empty() && queue.front().due <= now) {
        Chunk& chunk = queue.front();
        const ssize_t n = send(fd, chunk.bytes.data() + chunk.sent, chunk.bytes.size() - chunk.sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        chunk.sent += size_t(n);
        if (chunk.sent < chunk.bytes.size())
            return true;
        queue.pop_front();
    }
    return true;
}

// Reads what `fd` has into `queue`, due at `due`; false once the peer has gone.
bool Receive(int fd, std::deque<Chunk>& queue, Clock::time_point due)
{
    char buffer[65536];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0)
        return false;
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    queue.push_back({due, std::vector<char>(buffer, buffer + n)});
    return true;
}

}  // namespace

SlowRelay::SlowRelay(const std::string& serverAddress)
{
    const std::string prefix = "unix:";
    target_ = serverAddress.rfind(prefix, 0) == 0 ? serverAddress.substr(prefix.size()) : serverAddress;
    char pattern[] = "/tmp/vell-relay.XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    socket_ = folder_ + "/native";
    clientConfig_ = folder_ + "/client.conf";
    std::ofstream(clientConfig_) << "enable-shm = no\nenable-memfd = no\nautospawn = no\n";
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = AddressOf(socket_);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || pipe2(wakePipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("the relay's socket could not be made");
    thread_ = std::thread([this] { Loop_(); });
}

SlowRelay::~SlowRelay()
{
    quit_ = true;
    if (write(wakePipe_[1], "x", 1) < 0) {
        // The loop also wakes within its poll bound.
    }
    thread_.join();
    close(listener_);
    close(wakePipe_[0]);
    close(wakePipe_[1]);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void SlowRelay::Loop_()
{
    std::vector<std::unique_ptr<Pair>> pairs;
    while (!quit_) {
        const auto now = Clock::now();
        // Wake for the next reply that falls due, at the latest every 20 ms.
        auto wait = std::chrono::milliseconds(20);
        std::vector<pollfd> fds{{listener_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        for (const auto& pair : pairs) {
            if (!pair->toClient.empty())
                wait = std::min(wait, std::max(std::chrono::milliseconds(0),
                                               std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   pair->toClient.front().due - now)));
            fds.push_back({pair->client, short(POLLIN | (pair->toClient.empty() ? 0 : POLLOUT)), 0});
            fds.push_back({pair->server, short(POLLIN | (pair->toServer.empty() ? 0 : POLLOUT)), 0});
        }
        // POLLOUT of a reply not yet due would spin: only what is due asks for it.
        for (size_t i = 0; i < pairs.size(); ++i)
            if (!pairs[i]->toClient.empty() && pairs[i]->toClient.front().due > now)
                fds[2 + 2 * i].events = POLLIN;
        poll(fds.data(), fds.size(), int(wait.count()) + 1);
        if (fds[0].revents & POLLIN) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                auto pair = std::make_unique<Pair>();
                pair->client = client;
                pair->server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_un address = AddressOf(target_);
                if (pair->server >= 0 &&
                    connect(pair->server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                    pairs.push_back(std::move(pair));
            }
        }
        const auto at = Clock::now();
        const auto due = at + std::chrono::milliseconds(delayMs_.load());
        for (size_t i = 0; i < pairs.size(); ++i) {
            Pair& pair = *pairs[i];
            const short clientEvents = i * 2 + 3 < fds.size() ? fds[2 + 2 * i].revents : 0;
            const short serverEvents = i * 2 + 3 < fds.size() ? fds[3 + 2 * i].revents : 0;
            if ((clientEvents & (POLLIN | POLLHUP | POLLERR)) && !Receive(pair.client, pair.toServer, at))
                pair.closed = true;
            if ((serverEvents & (POLLIN | POLLHUP | POLLERR)) && !Receive(pair.server, pair.toClient, due))
                pair.closed = true;
            if (!SendDue(pair.server, pair.toServer, at) || !SendDue(pair.client, pair.toClient, at))
                pair.closed = true;
        }
        // A side that went away ends the pair, as a dropped connection does.
        std::erase_if(pairs, [](const std::unique_ptr<Pair>& pair) { return pair->closed; });
    }
}

}  // namespace player_test
