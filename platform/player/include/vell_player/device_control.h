#pragma once
// vell::audio::DeviceControl: the audio output devices of this machine.
//
// On Linux the devices are the sinks of the PulseAudio server the process talks
// to (PULSE_SERVER or the user's default server): the display name is the sink's
// description and the unique id its sink name, which is what the player's
// SetOutputDeviceUid and the audio engine take. Made on the stack and asked once;
// GetOutputDevices connects, lists and disconnects, waiting at most 80 ms (it is
// asked on the window's thread, and a server answers a listing within a few
// ms). When no server answers in time the list is empty; it never throws.

#include <string>
#include <vector>

namespace vell::audio {

class AudioDevice {
public:
    AudioDevice() = default;
    AudioDevice(std::string displayName, std::string uniqueId)
        : displayName_(std::move(displayName)), uniqueId_(std::move(uniqueId)) {}
    const std::string& GetDisplayName() const { return displayName_; }
    const std::string& GetUniqueId() const { return uniqueId_; }

private:
    std::string displayName_;
    std::string uniqueId_;
};

class DeviceControl {
public:
    DeviceControl() = default;
    // The output devices, in the server's order. Empty when no server runs.
    std::vector<AudioDevice> GetOutputDevices();
};

}  // namespace vell::audio
