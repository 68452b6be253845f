#include "support/slow_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <algorithm>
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

// The native protocol's framing: a descriptor of five big-endian words (the
// payload's length first, then its channel; a control packet's channel is all
// ones), then the payload. A control packet's payload begins with its command
// and its tag, each a tagged 32-bit word.
constexpr size_t kDescriptorBytes = 20;
constexpr std::uint32_t kControlChannel = 0xffffffffu;
constexpr std::uint32_t kCommandError = 0;
constexpr std::uint32_t kCommandReply = 2;
constexpr std::uint32_t kCommandCreatePlaybackStream = 3;
constexpr std::uint32_t kCommandCorkPlaybackStream = 41;
constexpr std::uint32_t kCommandSuspendSink = 70;

std::uint32_t BigEndianWord(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

// A control packet's command and tag; false for anything else.
bool CommandAndTag(const std::vector<char>& packet, std::uint32_t* command, std::uint32_t* tag)
{
    if (packet.size() < kDescriptorBytes + 10 || BigEndianWord(packet.data() + 4) != kControlChannel)
        return false;
    const char* payload = packet.data() + kDescriptorBytes;
    if (payload[0] != 'L' || payload[5] != 'L')
        return false;
    *command = BigEndianWord(payload + 1);
    *tag = BigEndianWord(payload + 6);
    return true;
}

// Cuts a byte stream into whole packets.
class PacketCutter {
public:
    void Add(const char* bytes, size_t n) { pending_.insert(pending_.end(), bytes, bytes + n); }
    // The next whole packet, if one is in.
    bool Next(std::vector<char>* packet)
    {
        if (pending_.size() < kDescriptorBytes)
            return false;
        const size_t size = kDescriptorBytes + BigEndianWord(pending_.data());
        if (pending_.size() < size)
            return false;
        packet->assign(pending_.begin(), pending_.begin() + std::ptrdiff_t(size));
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(size));
        return true;
    }

private:
    std::vector<char> pending_;
};

// One client's connection and the relay's own to the server.
struct Pair {
    int client = -1;
    int server = -1;
    std::deque<Chunk> toClient;   // held back until due
    std::deque<Chunk> toServer;   // goes on at once
    std::deque<Chunk> heldStreamReplies;  // replies to stream requests, passed by later ones
    PacketCutter fromClient;
    PacketCutter fromServer;
    std::vector<std::uint32_t> streamRequestTags;
    std::vector<std::uint32_t> suspendRequestTags;
    int uncorksToTell = 0;  // uncorks received, told once sent on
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

// Reads what `fd` has into `bytes`; false once the peer has gone.
bool Receive(int fd, std::vector<char>* bytes)
{
    char buffer[65536];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    bytes->clear();
    if (n == 0)
        return false;
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    bytes->assign(buffer, buffer + n);
    return true;
}

// Whether a cork request uncorks: its stream's index follows the tag, then the
// boolean ('0' for false).
bool IsUncork(const std::vector<char>& packet, std::uint32_t command)
{
    return command == kCommandCorkPlaybackStream && packet.size() >= kDescriptorBytes + 16 &&
           packet[kDescriptorBytes + 15] == '0';
}

// What the program sent goes on at once; the tags of its stream requests and
// its uncorks are noted.
bool ReceiveFromClient(Pair& pair, Clock::time_point now)
{
    std::vector<char> bytes;
    if (!Receive(pair.client, &bytes))
        return false;
    if (bytes.empty())
        return true;
    pair.fromClient.Add(bytes.data(), bytes.size());
    pair.toServer.push_back({now, std::move(bytes)});
    std::vector<char> packet;
    std::uint32_t command = 0, tag = 0;
    while (pair.fromClient.Next(&packet)) {
        if (!CommandAndTag(packet, &command, &tag))
            continue;
        if (command == kCommandCreatePlaybackStream)
            pair.streamRequestTags.push_back(tag);
        else if (command == kCommandSuspendSink)
            pair.suspendRequestTags.push_back(tag);
        else if (IsUncork(packet, command))
            ++pair.uncorksToTell;
    }
    return true;
}

// The server's replies, whole packets, due after the delay; the answer to a
// stream request after the stream delay too, held apart so later ones pass it,
// or, when it holds everything, in line, so every later packet waits behind it.
bool ReceiveFromServer(Pair& pair, Clock::time_point due, std::chrono::milliseconds streamDelay, bool holdsEverything,
                       std::chrono::milliseconds suspendDelay)
{
    std::vector<char> bytes;
    if (!Receive(pair.server, &bytes))
        return false;
    pair.fromServer.Add(bytes.data(), bytes.size());
    std::vector<char> packet;
    std::uint32_t command = 0, tag = 0;
    while (pair.fromServer.Next(&packet)) {
        auto request = pair.streamRequestTags.end();
        const bool answer =
            CommandAndTag(packet, &command, &tag) && (command == kCommandReply || command == kCommandError);
        if (answer)
            request = std::find(pair.streamRequestTags.begin(), pair.streamRequestTags.end(), tag);
        const auto suspend = answer ? std::find(pair.suspendRequestTags.begin(), pair.suspendRequestTags.end(), tag)
                                    : pair.suspendRequestTags.end();
        if (suspend != pair.suspendRequestTags.end()) {
            // In line: every later reply waits behind it, as behind a main loop
            // that waits for the sink's own thread.
            pair.suspendRequestTags.erase(suspend);
            pair.toClient.push_back({std::max(due, pair.toClient.empty() ? due : pair.toClient.back().due) +
                                         suspendDelay,
                                     std::move(packet)});
            continue;
        }
        if (request != pair.streamRequestTags.end()) {
            pair.streamRequestTags.erase(request);
            if (streamDelay.count() > 0 && holdsEverything) {
                pair.toClient.push_back({due + streamDelay, std::move(packet)});
                continue;
            }
            if (streamDelay.count() > 0) {
                pair.heldStreamReplies.push_back({due + streamDelay, std::move(packet)});
                continue;
            }
        }
        // Never ahead of what is queued before it.
        const Clock::time_point inLine = pair.toClient.empty() ? due : std::max(due, pair.toClient.back().due);
        pair.toClient.push_back({inLine, std::move(packet)});
    }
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
            // A held stream reply that falls due goes behind what is queued already.
            while (!pair->heldStreamReplies.empty() && pair->heldStreamReplies.front().due <= now) {
                pair->toClient.push_back(std::move(pair->heldStreamReplies.front()));
                pair->toClient.back().due = now;
                pair->heldStreamReplies.pop_front();
            }
            if (!pair->heldStreamReplies.empty())
                wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          pair->heldStreamReplies.front().due - now));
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
            if ((clientEvents & (POLLIN | POLLHUP | POLLERR)) && !ReceiveFromClient(pair, at))
                pair.closed = true;
            if ((serverEvents & (POLLIN | POLLHUP | POLLERR)) &&
                !ReceiveFromServer(pair, due, std::chrono::milliseconds(streamDelayMs_.load()), holdsEverything_.load(),
                                  std::chrono::milliseconds(suspendDelayMs_.load())))
                pair.closed = true;
            if (!SendDue(pair.server, pair.toServer, at) || !SendDue(pair.client, pair.toClient, at))
                pair.closed = true;
            if (pair.uncorksToTell > 0 && pair.toServer.empty()) {
                pair.uncorksToTell = 0;
                std::lock_guard<std::mutex> guard(onUncorkMutex_);
                if (onUncork_)
                    onUncork_();
            }
        }
        // A side that went away ends the pair, as a dropped connection does.
        std::erase_if(pairs, [](const std::unique_ptr<Pair>& pair) { return pair->closed; });
    }
}

}  // namespace player_test
