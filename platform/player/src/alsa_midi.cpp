/*
 * Lists the ALSA sequencer ports that can send MIDI and turns a chosen one into a stream of
 * handler calls. The system object keeps no handle between calls: a listing opens and closes its
 * own, while an open input owns a client, a port and a thread. The address text made by the
 * listing is what opening parses. On the thread, events go from poll through a drain loop to a
 * translation into raw bytes; a pipe ends the wait at shutdown.
 */
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "vell_player/midi.h"

namespace vell::midi {

namespace {

// Reverses the id that ListSources builds: "20:0" gives client 20 and port 0, while "20" converts
// only one number and is refused.
bool ParsePortId(const std::string& id, int& client, int& port)
{
    return std::sscanf(id.c_str(), "%d:%d", &client, &port) == 2;
}

// An open sequencer port connected from one source; a thread reads its events.
class AlsaInput : public MidiInput {
public:
    // The failure branches after the open close seq_ by hand, since a constructor that throws
    // never gets its destructor run. The thread starts last, when everything Run reads is in
    // place.
    AlsaInput(const MidiEndPoint& source, MessageHandler handler) : handler_(std::move(handler))
    {
        int client = 0;
        int port = 0;
        if (!ParsePortId(source.GetSourceId(), client, port))
            throw std::runtime_error("MIDI input \"" + source.GetSourceName() + "\" has no sequencer address.");
        // Non-blocking mode makes snd_seq_event_input return an error once the queue is drained;
        // otherwise Run would wait there instead of in poll, where the pipe can wake it.
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
            throw std::runtime_error("The ALSA sequencer cannot be opened.");
        snd_seq_set_client_name(seq_, "Arbor Deck MIDI In");
        port_ = snd_seq_create_simple_port(seq_, "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port_ < 0 || snd_seq_connect_from(seq_, port_, client, port) < 0) {
            snd_seq_close(seq_);
            throw std::runtime_error("MIDI input \"" + source.GetSourceName() + "\" cannot be connected.");
        }
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
            snd_seq_close(seq_);
            throw std::runtime_error("MIDI input: no wake pipe.");
        }
        thread_ = std::thread([this] { Run(); });
    }

    ~AlsaInput() override
    {
        // The flag is set before the byte is written, so the woken thread finds it set. After the
        // join no handler call can be running, and the descriptors can be closed. A handler must
        // not destroy its own input: a thread cannot join itself.
        stopping_ = true;
        char byte = 1;
        [[maybe_unused]] ssize_t written = write(wake_[1], &byte, 1);
        thread_.join();
        close(wake_[0]);
        close(wake_[1]);
        snd_seq_close(seq_);
    }

private:
    void Run()
    {
        int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
        std::vector<pollfd> fds(size_t(count) + 1);
        snd_seq_poll_descriptors(seq_, fds.data(), unsigned(count), POLLIN);
        // The pipe takes the slot after the sequencer's: with one sequencer descriptor it is
        // fds[1].
        fds[size_t(count)] = pollfd{wake_[0], POLLIN, 0};
        while (!stopping_) {
            if (poll(fds.data(), fds.size(), -1) < 0)
                continue;
            snd_seq_event_t* event = nullptr;
            while (!stopping_ && snd_seq_event_input(seq_, &event) >= 0 && event != nullptr)
                Deliver(*event);
        }
    }

    // A Note On for channel 2, note 60, velocity 100 becomes 0x92, 60, 100. Velocity 0 stays a
    // Note On here.
    void Deliver(const snd_seq_event_t& event)
    {
        MidiMessage message;
        switch (event.type) {
        case SND_SEQ_EVENT_NOTEON:
            message = {static_cast<unsigned char>(0x90 | (event.data.note.channel & 0x0F)), event.data.note.note,
                       event.data.note.velocity};
            break;
        case SND_SEQ_EVENT_NOTEOFF:
            message = {static_cast<unsigned char>(0x80 | (event.data.note.channel & 0x0F)), event.data.note.note,
                       event.data.note.velocity};
            break;
        case SND_SEQ_EVENT_CONTROLLER:
            message = {static_cast<unsigned char>(0xB0 | (event.data.control.channel & 0x0F)),
                       static_cast<unsigned char>(event.data.control.param & 0x7F),
                       static_cast<unsigned char>(event.data.control.value & 0x7F)};
            break;
        case SND_SEQ_EVENT_PGMCHANGE:
            // ALSA carries the program number in value, not in param.
            message = {static_cast<unsigned char>(0xC0 | (event.data.control.channel & 0x0F)),
                       static_cast<unsigned char>(event.data.control.value & 0x7F), 0};
            break;
        default:
            return;
        }
        handler_(message);
    }

    MessageHandler handler_;
    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

class AlsaMidiSystem : public MidiSystem {
public:
    std::vector<MidiEndPoint> ListSources() override
    {
        std::vector<MidiEndPoint> sources;
        if (access("/dev/snd/seq", R_OK | W_OK) != 0)
            return sources;
        snd_seq_t* seq = nullptr;
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
            return sources;
        int self = snd_seq_client_id(seq);
        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        // Starting at -1 makes the first query find the lowest client; the port walk restarts the
        // same way for each client.
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(seq, client) >= 0) {
            int clientId = snd_seq_client_info_get_client(client);
            if (clientId == self || clientId == SND_SEQ_CLIENT_SYSTEM)
                continue;
            snd_seq_port_info_set_client(port, clientId);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(seq, port) >= 0) {
                unsigned caps = snd_seq_port_info_get_capability(port);
                // Both bits are required, readable and open to subscription. AlsaInput's own port
                // has neither, so it is not listed.
                if ((caps & (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)) !=
                        (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ) ||
                    (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0)
                    continue;
                std::string id = std::to_string(clientId) + ":" + std::to_string(snd_seq_port_info_get_port(port));
                sources.emplace_back(snd_seq_port_info_get_name(port), id);
            }
        }
        snd_seq_close(seq);
        return sources;
    }

    std::unique_ptr<MidiInput> Open(const MidiEndPoint& source, MessageHandler handler) override
    {
        return std::make_unique<AlsaInput>(source, std::move(handler));
    }
};

}  // namespace

std::shared_ptr<MidiSystem> MakeAlsaMidiSystem()
{
    return std::make_shared<AlsaMidiSystem>();
}

}  // namespace vell::midi
