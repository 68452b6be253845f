/*
 * Checks the output devices that DeviceControl lists: with a PulseAudio test server the sink named
 * in VELL_TEST_SINK must be among them, and with a server address that leads nowhere the list must
 * be empty.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "vell_player/device_control.h"

namespace {

TEST(DeviceList, listsTheTestSinkWithItsNameAsUniqueId)
{
    const char* sink = std::getenv("VELL_TEST_SINK");
    if (sink == nullptr || std::getenv("PULSE_SERVER") == nullptr)
        GTEST_SKIP() << "no PulseAudio test server (run through tools/test)";
    auto devices = vell::audio::DeviceControl().GetOutputDevices();
    bool found = false;
    for (const auto& device : devices) {
        EXPECT_FALSE(device.GetDisplayName().empty());
        if (device.GetUniqueId() == sink)
            found = true;
    }
    EXPECT_TRUE(found) << "sink " << sink << " not among " << devices.size() << " devices";
}

TEST(DeviceList, isEmptyWhenNoServerAnswers)
{
    // Copied into a string because setenv may invalidate the pointer from getenv; afterwards saved
    // only tells whether the variable was set.
    const char* saved = std::getenv("PULSE_SERVER");
    std::string previous = saved ? saved : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/vell-no-server", 1);
    auto devices = vell::audio::DeviceControl().GetOutputDevices();
    if (saved)
        setenv("PULSE_SERVER", previous.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
    EXPECT_TRUE(devices.empty());
}

}  // namespace
