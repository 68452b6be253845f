/*
 * Turns MIDI messages into player commands by comparing kind, channel and first data byte with a
 * table of learned triggers. While learning is armed, the next allowed message becomes a trigger
 * instead of running one; a timeout also ends learning. The table and the input's name are written
 * out when they change and read back in the constructor, where neither a bad file nor an absent
 * input stops construction. mutex_ guards the input, the table and the learning state, and is
 * released before calls into the core, file writes and the closing of an input.
 */
#include "midi_control.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "player_core.h"
#include "vell/file_helpers.h"
#include "vell_player/player_notifications.h"

namespace vell::player {

namespace {

// The loaders compare the whole header line, so changing this text makes files already saved be
// ignored.
constexpr const char* kFileHeader = "vell-midi-commands 1";
constexpr const char* kInputFileHeader = "vell-midi-input 1";
constexpr auto kLearnTimeout = std::chrono::seconds(30);

// Also serves as the set of valid ids: learning, setting and loading refuse an id that is not
// here. A new command needs an entry here and a case in Dispatch_.
const std::map<unsigned char, std::string>& CommandNames()
{
    static const std::map<unsigned char, std::string> names = {
        {midi_commands::Play, "Play"},
        {midi_commands::Stop, "Stop"},
        {midi_commands::PauseToggle, "Pause"},
        {midi_commands::Advance, "Advance"},
        {midi_commands::ExitVamp, "Exit Vamp"},
        {midi_commands::NextSong, "Next Song"},
        {midi_commands::PrevSong, "Previous Song"},
        {midi_commands::NextMarker, "Next Marker"},
        {midi_commands::PrevMarker, "Previous Marker"},
    };
    return names;
}

// A settings entry that is not a regular file (a FIFO would block the show's load in its
// open) is passed over; the program names it at start.
bool NotOpenedAsSettings(const std::string& path)
{
    if (!vell::IsNonRegularEntry(path))
        return false;
    std::cerr << "Ignoring \"" << path << "\": it is not a regular file." << std::endl;
    return true;
}

// Expects the channel bits to be cleared already: 0x90 passes, 0x93 does not. The four kinds are
// Note Off, Note On, Control Change and Program Change.
bool AllowedStatus(int status)
{
    return status == 0x80 || status == 0x90 || status == 0xB0 || status == 0xC0;
}

}  // namespace

MidiControl::MidiControl(PlayerCore& core, std::shared_ptr<vell::midi::MidiSystem> system, const std::string& dataFolder)
    : core_(core), system_(std::move(system))
{
    // An empty data folder leaves both paths empty, which turns loading and saving off.
    if (!dataFolder.empty()) {
        filePath_ = dataFolder + "/midi_commands.vell";
        inputFilePath_ = dataFolder + "/midi_input.vell";
    }
    // Load_ fills learned_ without the lock, so it has to come before an input is open and can
    // deliver messages.
    Load_();
    ReopenRememberedInput_();
}

MidiControl::~MidiControl()
{
    std::unique_ptr<vell::midi::MidiInput> input;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        input = std::move(input_);
    }
    input.reset();  // joins the input's thread outside the lock
}

std::vector<MidiEndPoint> MidiControl::GetMidiSources()
{
    return system_->ListSources();
}

bool MidiControl::HasMidiSource()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return input_ != nullptr;
}

unsigned char MidiControl::GetConnectedSourceIndex()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The result is 0 both for the first input and for none; HasMidiSource tells the two apart.
    // The index is the place in the list at the time the input was opened.
    return static_cast<unsigned char>(connectedIndex_ < 0 ? 0 : connectedIndex_);
}

void MidiControl::SetMidiSource(int index)
{
    auto sources = system_->ListSources();
    if (index < 0 || size_t(index) >= sources.size())
        throw std::out_of_range("There is no MIDI input number " + std::to_string(index) + ".");
    // The old input is closed before the new one is opened, because choosing the same input again
    // could otherwise fail as already open. If Open then throws, no input is connected and the
    // saved name stays as it was.
    std::unique_ptr<vell::midi::MidiInput> previous;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        previous = std::move(input_);
        connectedIndex_ = -1;
    }
    previous.reset();
    PlayerCore* core = &core_;
    auto input = system_->Open(sources[size_t(index)], [core](const vell::midi::MidiMessage& message) {
        PlayerEvent event;
        event.kind = PlayerEvent::MidiIn;
        event.a = message.status;
        event.b = message.data1;
        event.c = message.data2;
        // The result is not looked at: when the ring is full the message is lost, rather than
        // holding up the input's thread.
        core->events_.Push(std::move(event));
    });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        input_ = std::move(input);
        connectedIndex_ = index;
    }
    // The name is kept, not the index, since the index can shift when devices come and go.
    SaveInputName_(sources[size_t(index)].GetSourceName());
}

std::map<unsigned char, std::string> MidiControl::GetCommandNames() const
{
    return CommandNames();
}

std::map<unsigned char, midi_commands::LearnedCommand> MidiControl::GetLearnedCommands()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return learned_;
}

bool MidiControl::IsMidiCommandLearning(unsigned char commandId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return learning_ == int(commandId);
}

bool MidiControl::IsLearning()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return learning_ >= 0;
}

std::vector<int> MidiControl::GetAllowedCommandStatuses() const
{
    return {0x80, 0x90, 0xB0, 0xC0};
}

std::string MidiControl::NameOf_(unsigned char commandId) const
{
    auto it = CommandNames().find(commandId);
    return it == CommandNames().end() ? std::string() : it->second;
}

void MidiControl::LearnMidiCommand(unsigned char commandId)
{
    if (CommandNames().count(commandId) == 0)
        throw std::invalid_argument("There is no player command " + std::to_string(commandId) + ".");
    int cancelled = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Arming a second command replaces the one that was waiting, which is reported as
        // cancelled. Arming the same command again only restarts its 30 seconds.
        if (learning_ >= 0 && learning_ != int(commandId))
            cancelled = learning_;
        learning_ = commandId;
        learnDeadline_ = std::chrono::steady_clock::now() + kLearnTimeout;
    }
    if (cancelled >= 0)
        core_.Post_(MidiCommandCanceled, cancelled, NameOf_(static_cast<unsigned char>(cancelled)));
    // A Pop begun before learning was armed knows nothing of the new deadline; this ends its wait.
    core_.events_.Wake();
}

void MidiControl::SetMidiCommand(unsigned char commandId, unsigned char status, unsigned char channel, unsigned char note)
{
    if (CommandNames().count(commandId) == 0)
        throw std::invalid_argument("There is no player command " + std::to_string(commandId) + ".");
    // The status must come without a channel: 0x93 passes the first test as 0x90 but fails the
    // second on its low bits, and 0xA0 fails the first.
    if (!AllowedStatus(status & 0xF0) || (status & 0x0F) != 0 || channel > 15 || note > 127)
        throw std::invalid_argument("A MIDI command needs an allowed status, a channel 0-15 and a note 0-127.");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        learned_[commandId] = {status, channel, note};
    }
    Save_();
}

void MidiControl::OnMessage(unsigned char status, unsigned char data1, unsigned char data2)
{
    core_.Post_(MidiNotification, MidiActivityValue(status, data1, data2));
    // For example, status 0x93 with data 60 and 0 gives kind 0x90, which the zero velocity turns
    // into 0x80, on channel 3. It therefore matches a trigger learned as Note Off, channel 3, note
    // 60.
    unsigned char kind = status & 0xF0;
    if (kind == 0x90 && data2 == 0)
        kind = 0x80;  // Note On with velocity 0 is a Note Off
    // Other messages, such as clock (0xF8, kind 0xF0), have been reported as activity above but
    // can neither be learned nor trigger anything.
    if (!AllowedStatus(kind))
        return;
    unsigned char channel = status & 0x0F;
    int learnedId = -1;
    // The ids are copied out under the lock so that the commands can run without it; a command's
    // call into the core may take long.
    std::vector<unsigned char> matched;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Learning uses the message up: it runs no command, even if another one has already
        // learned it.
        if (learning_ >= 0) {
            learnedId = learning_;
            learning_ = -1;
            learned_[static_cast<unsigned char>(learnedId)] = {kind, channel, data1};
        } else {
            // Several commands may share a trigger and then run in order of id. The second data
            // byte is not compared, so a learned controller fires on each value it sends, 0
            // included.
            for (const auto& [id, command] : learned_)
                if (command.status == kind && command.channel == channel && command.note == data1)
                    matched.push_back(id);
        }
    }
    if (learnedId >= 0) {
        // The command is in force already; the operator's lamp need not wait for the
        // file's flush to disk, which a busy disk can hold up for tens of milliseconds.
        unsigned char statusByte = static_cast<unsigned char>(kind | channel);
        core_.Post_(LearnedMidiCommand, LearnedMidiValue(static_cast<unsigned char>(learnedId), statusByte, data1),
                    NameOf_(static_cast<unsigned char>(learnedId)));
        Save_();
        return;
    }
    for (unsigned char id : matched) {
        // Caught for each command, so that one failing neither stops the others that matched nor
        // escapes into the event thread.
        try {
            Dispatch_(id);
        } catch (const std::exception& e) {
            std::cerr << "MIDI command \"" << NameOf_(id) << "\" failed: " << e.what() << std::endl;
        }
    }
}

void MidiControl::Dispatch_(unsigned char commandId)
{
    switch (commandId) {
    case midi_commands::Play: core_.Play(); break;
    case midi_commands::Stop: core_.StopAndReturnToStart(); break;
    case midi_commands::PauseToggle:
        if (core_.GetIsPlaying())
            core_.Pause(false);
        else
            core_.Play();
        break;
    case midi_commands::Advance: core_.Continue(); break;
    case midi_commands::ExitVamp: core_.FlowControlExit(); break;
    case midi_commands::NextSong: core_.NextSong(); break;
    case midi_commands::PrevSong: core_.PrevSong(); break;
    case midi_commands::NextMarker: core_.SeekRight(); break;
    case midi_commands::PrevMarker: core_.SeekLeft(); break;
    default: break;
    }
}

// Nothing here sets a timer, so learning ends on time only if the event thread calls this again
// and again. The id is taken and cleared in one locked step, so each timeout is posted once.
void MidiControl::CheckLearnTimeout()
{
    int cancelled = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (learning_ >= 0 && std::chrono::steady_clock::now() >= learnDeadline_) {
            cancelled = learning_;
            learning_ = -1;
        }
    }
    if (cancelled >= 0)
        core_.Post_(MidiCommandCanceled, cancelled, NameOf_(static_cast<unsigned char>(cancelled)));
}

void MidiControl::Load_()
{
    if (filePath_.empty() || NotOpenedAsSettings(filePath_))
        return;
    std::ifstream in(filePath_);
    if (!in)
        return;
    std::string header;
    std::getline(in, header);
    // A wrong header discards the whole file, whereas a bad line further down costs only that
    // line.
    if (header != kFileHeader) {
        std::cerr << "Ignoring \"" << filePath_ << "\": not a MIDI command file of version 1." << std::endl;
        return;
    }
    std::string line;
    int lineNumber = 1;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::istringstream fields(line);
        // Read as int so that values too big for a byte are seen and refused instead of being cut.
        // The line "1 144 0 60" gives id 1, status 0x90, channel 0 and note 60.
        int id = -1, status = -1, channel = -1, note = -1;
        // The cast would turn an id of 257 into 1 and find it in the table; the range test on id
        // is what refuses it.
        if (!(fields >> id >> status >> channel >> note) || CommandNames().count(static_cast<unsigned char>(id)) == 0 ||
            id < 0 || id > 255 || !AllowedStatus(status) || channel < 0 || channel > 15 || note < 0 || note > 127) {
            std::cerr << filePath_ << " line " << lineNumber << ": not a MIDI command; ignored." << std::endl;
            continue;
        }
        // If an id appears twice, the later line wins.
        learned_[static_cast<unsigned char>(id)] = {static_cast<unsigned char>(status),
                                                     static_cast<unsigned char>(channel),
                                                     static_cast<unsigned char>(note)};
    }
}

void MidiControl::Save_()
{
    if (filePath_.empty())
        return;
    std::string text = std::string(kFileHeader) + "\n";
    {
        // Only the building of the text is locked, so a slow disk does not hold up a thread that
        // needs the table.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [id, command] : learned_)
            text += std::to_string(id) + " " + std::to_string(command.status) + " " + std::to_string(command.channel) +
                    " " + std::to_string(command.note) + "\n";
    }
    try {
        vell::WriteBinaryFile(std::vector<unsigned char>(text.begin(), text.end()), filePath_);
    } catch (const std::exception& e) {
        // Failing to save is not an error for the caller: the commands stay in force for as long
        // as the player runs.
        std::cerr << "The learned MIDI commands could not be saved: " << e.what() << std::endl;
    }
}

void MidiControl::SaveInputName_(const std::string& name)
{
    if (inputFilePath_.empty())
        return;
    const std::string text = std::string(kInputFileHeader) + "\n" + name + "\n";
    try {
        vell::WriteBinaryFile(std::vector<unsigned char>(text.begin(), text.end()), inputFilePath_);
    } catch (const std::exception& e) {
        std::cerr << "The MIDI input in use could not be saved: " << e.what() << std::endl;
    }
}

// An input that is missing now (unplugged, renamed) opens nothing and fails nothing.
void MidiControl::ReopenRememberedInput_()
{
    if (inputFilePath_.empty() || NotOpenedAsSettings(inputFilePath_))
        return;
    std::ifstream in(inputFilePath_);
    if (!in)
        return;
    std::string header, name;
    std::getline(in, header);
    // The name is the whole second line, so spaces in it are kept.
    if (header != kInputFileHeader || !std::getline(in, name) || name.empty()) {
        std::cout << "Ignoring \"" << inputFilePath_ << "\": not a MIDI input file of version 1." << std::endl;
        return;
    }
    const auto sources = system_->ListSources();
    for (size_t index = 0; index < sources.size(); ++index) {
        if (sources[index].GetSourceName() != name)
            continue;
        // The input can vanish between the listing and the opening, or be in use elsewhere; the
        // constructor must still succeed then.
        try {
            SetMidiSource(static_cast<int>(index));
        } catch (const std::exception& e) {
            std::cout << "The MIDI input \"" << name << "\" could not be opened again: " << e.what() << std::endl;
        }
        // Only the first input with this name is tried, even if it could not be opened.
        return;
    }
    std::cout << "The MIDI input \"" << name << "\" used last is not present; no MIDI input is open." << std::endl;
}

}  // namespace vell::player
