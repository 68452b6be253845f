#pragma once
// Plain value records of the edit log: OSC properties of an OSC event, SFX
// properties of a sound-effect event, OSC network destinations and output
// paths. Copyable, comparable, no threads, nothing throws.
#include <string>
#include <vector>

#include <QMetaType>

namespace CL {

class OscProperties {
public:
    OscProperties() = default;
    OscProperties(const std::string& message, const std::string& networkId)
        : message_(message), networkId_(networkId) {}
    // The OSC command text (UTF-8), address first, arguments after blanks.
    const std::string& Message() const { return message_; }
    const std::string& NetworkId() const { return networkId_; }
    void SetMessage(const std::string& message) { message_ = message; }
    void SetNetworkId(const std::string& id) { networkId_ = id; }
    bool operator==(const OscProperties&) const = default;

private:
    std::string message_;
    std::string networkId_;
};

class SfxProperties {
public:
    SfxProperties() = default;
    explicit SfxProperties(const std::string& name) : name_(name) {}
    const std::string& name() const { return name_; }
    void set_name(const std::string& name) { name_ = name; }

    std::string fileName;       // audio file of the effect, relative to the show folder
    std::string outputPathId;   // output path it plays through; empty = main output
    double volume = 1.0;        // linear gain
    unsigned fadeInMs = 0;
    unsigned fadeOutMs = 0;
    bool loop = false;

    bool operator==(const SfxProperties&) const = default;

private:
    std::string name_;
};

// One OSC network destination of the show.
class NetworkPath {
public:
    NetworkPath() = default;
    NetworkPath(const std::string& networkId, const std::string& name, const std::string& ipAddress, int portNumber,
                int modeValue = 0)
        : port(portNumber), mode(modeValue), networkId_(networkId), name_(name), ipAddress_(ipAddress) {}

    const std::string& Name() const { return name_; }
    const std::string& IpAddress() const { return ipAddress_; }
    const std::string& NetworkId() const { return networkId_; }
    void SetName(const std::string& value) { name_ = value; }
    void SetIpAddress(const std::string& value) { ipAddress_ = value; }
    void SetNetworkId(const std::string& value) { networkId_ = value; }
    bool IsTcp() const { return mode != 0; }

    int port = 0;
    int mode = 0;  // 0 UDP; any other value reads as TCP

    bool operator==(const NetworkPath&) const = default;

private:
    std::string networkId_;
    std::string name_;
    std::string ipAddress_;
};

using NetworkPathVectorT = std::vector<NetworkPath>;

// One output path of the show: an id, its name and the audio device it uses.
class OutputPath {
public:
    OutputPath() = default;
    OutputPath(const std::string& id, const std::string& name, const std::string& deviceId,
               const std::string& deviceName)
        : id_(id), name_(name), deviceId_(deviceId), deviceName_(deviceName) {}
    OutputPath(const std::string& id, const std::string& name, const std::string& deviceId)
        : id_(id), name_(name), deviceId_(deviceId) {}

    const std::string& GetId() const { return id_; }
    const std::string& GetName() const { return name_; }
    const std::string& GetDeviceId() const { return deviceId_; }
    const std::string& GetDeviceName() const { return deviceName_; }
    bool operator==(const OutputPath&) const = default;

private:
    std::string id_;
    std::string name_;
    std::string deviceId_;
    std::string deviceName_;
};

}  // namespace CL

Q_DECLARE_METATYPE(CL::OscProperties)
Q_DECLARE_METATYPE(CL::SfxProperties)
Q_DECLARE_METATYPE(CL::NetworkPath)
Q_DECLARE_METATYPE(CL::OutputPath)
