// Virtual gamepads: the uinput driver's bus errors on real device paths, the
// events a uinput pad writes for a report, and the recording driver. This
// machine has no /dev/uinput; the test that plugs a real pad in skips itself
// where the device cannot be opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/virtual_pads.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

std::string connect_error(const std::string& device) {
    try {
        UinputPadDriver(device).connect();
        return "connected";
    } catch (const PadError& e) {
        return e.what();
    }
}

// The connection's error as a user without rights over `device` gets it.
std::string connect_error_as_nobody(const std::string& device) {
    int out[2];
    if (::pipe(out) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const std::string text = connect_error(device);
        (void)!::write(out[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buffer[128];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    return text;
}

TEST(UinputPadDriver, BusErrorsOfRealPaths) {
    const fs::path dir = fs::temp_directory_path() / ("qzn-pads-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto plain_file = (dir / "not-a-device").string();
    std::ofstream(plain_file) << "x";
    ::chmod(plain_file.c_str(), 0600);
    EXPECT_EQ(connect_error((dir / "missing").string()), "BusNotFound");
    EXPECT_EQ(connect_error("/nonexistent/uinput"), "BusNotFound");
    // Opened, but it does not answer uinput's version request.
    EXPECT_EQ(connect_error(plain_file), "BusVersionMismatch");
    // Refused to a user without rights over it.
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(connect_error_as_nobody(plain_file), "BusAccessFailed(13)");
    fs::remove_all(dir);
}

TEST(UinputPadDriver, PlugsARealPadWhereUinputIsWritable) {
    if (::access("/dev/uinput", W_OK) != 0) GTEST_SKIP() << "no writable /dev/uinput on this machine";
    auto bus = UinputPadDriver().connect();
    auto pad = bus->plug_in(1, PadIdentity{0x045E, 0x028E, "Microsoft X-Box 360 pad"});
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(bus->plug_in(1, PadIdentity{0x045E, 0x028E, "second"}), nullptr);
    pad->submit(PadReport{pad_button::kA, 0, 255, 100, -100, 0, 32767});
    pad->submit(PadReport{});
}

TEST(UinputEvents, ReportsInTheKernelPadLayout) {
    struct Case {
        PadReport report;
        std::vector<PadInputEvent> expected;  // the events besides the zeros
    };
    const Case cases[] = {
        {PadReport{}, {}},
        {PadReport{static_cast<std::uint16_t>(pad_button::kA | pad_button::kY | pad_button::kStart)},
         {{EV_KEY, BTN_A, 1}, {EV_KEY, BTN_Y, 1}, {EV_KEY, BTN_START, 1}}},
        // The d-pad is a hat: right and down are positive.
        {PadReport{static_cast<std::uint16_t>(pad_button::kDpadRight | pad_button::kDpadUp)},
         {{EV_ABS, ABS_HAT0X, 1}, {EV_ABS, ABS_HAT0Y, -1}}},
        {PadReport{static_cast<std::uint16_t>(pad_button::kDpadLeft | pad_button::kDpadDown)},
         {{EV_ABS, ABS_HAT0X, -1}, {EV_ABS, ABS_HAT0Y, 1}}},
        // evdev's Y axes point down; the report's lowest value still fits.
        {PadReport{0, 10, 255, 1000, 32767, -5, -32768},
         {{EV_ABS, ABS_X, 1000},
          {EV_ABS, ABS_Y, -32767},
          {EV_ABS, ABS_RX, -5},
          {EV_ABS, ABS_RY, 32767},
          {EV_ABS, ABS_Z, 10},
          {EV_ABS, ABS_RZ, 255}}},
    };
    for (const auto& c : cases) {
        const auto events = uinput_events(c.report);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), (PadInputEvent{EV_SYN, SYN_REPORT, 0}));
        std::vector<PadInputEvent> set;
        for (const auto& e : events)
            if (e.value != 0) set.push_back(e);
        EXPECT_EQ(set, c.expected);
        // Every button and axis is written each time, so a release shows.
        EXPECT_EQ(events.size(), 11u + 8u + 1u);
    }
}

TEST(RecordingPadDriver, KeepsWhatItsPadsAreSent) {
    RecordingPadDriver driver(2);
    auto bus = driver.connect();
    const PadIdentity identity{0x045E, 0x028E, "pad"};
    auto first = bus->plug_in(1, identity);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(bus->plug_in(1, identity), nullptr);  // serial in use
    auto second = bus->plug_in(2, identity);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(bus->plug_in(3, identity), nullptr);  // no room
    first->submit(PadReport{pad_button::kB});
    EXPECT_EQ(driver.pads().at(1), (PadReport{pad_button::kB}));
    EXPECT_FALSE(driver.pads().at(2).has_value());
    first.reset();
    EXPECT_EQ(driver.pads().count(1), 0u);
    const auto records = driver.records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].kind, RecordingPadDriver::Kind::PlugIn);
    EXPECT_EQ(records[0].identity.vendor, 0x045E);
    EXPECT_EQ(records[3].kind, RecordingPadDriver::Kind::Unplug);
    EXPECT_EQ(driver.connections(), 1);
}

}  // namespace
}  // namespace qzn
