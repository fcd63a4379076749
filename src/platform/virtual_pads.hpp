#pragma once
// Virtual gamepads: a guest's gamepad shows to the games of this machine as a
// wired Xbox 360 controller. A pad driver opens a bus; the bus plugs pads in
// under serial numbers, and each pad takes the controller's reports until it
// is destroyed, which unplugs it. The machine's driver is the kernel's uinput
// device (one input device per pad, made through libevdev); the recording
// driver keeps what it is sent in memory, for machines where uinput cannot
// exist (the tests run on such machines).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qzn {

// A controller's state as a wired Xbox 360 pad reports it: XInput's button
// bits, triggers 0 (released) to 255, sticks -32768 to 32767 with Y upwards.
struct PadReport {
    std::uint16_t buttons = 0;
    std::uint8_t left_trigger = 0;
    std::uint8_t right_trigger = 0;
    std::int16_t left_x = 0;
    std::int16_t left_y = 0;
    std::int16_t right_x = 0;
    std::int16_t right_y = 0;

    bool operator==(const PadReport&) const = default;
};

// XInput's button bits.
namespace pad_button {
inline constexpr std::uint16_t kDpadUp = 0x0001;
inline constexpr std::uint16_t kDpadDown = 0x0002;
inline constexpr std::uint16_t kDpadLeft = 0x0004;
inline constexpr std::uint16_t kDpadRight = 0x0008;
inline constexpr std::uint16_t kStart = 0x0010;
inline constexpr std::uint16_t kBack = 0x0020;
inline constexpr std::uint16_t kLeftThumb = 0x0040;
inline constexpr std::uint16_t kRightThumb = 0x0080;
inline constexpr std::uint16_t kLeftShoulder = 0x0100;
inline constexpr std::uint16_t kRightShoulder = 0x0200;
inline constexpr std::uint16_t kGuide = 0x0400;
inline constexpr std::uint16_t kA = 0x1000;
inline constexpr std::uint16_t kB = 0x2000;
inline constexpr std::uint16_t kX = 0x4000;
inline constexpr std::uint16_t kY = 0x8000;
}  // namespace pad_button

// Who a pad says it is.
struct PadIdentity {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string name;
};

// A bus failure; what() is its name as the messages write it: "BusNotFound",
// "BusAccessFailed(13)", "BusVersionMismatch", "TargetNotReady" or
// "WinError(n)" for any other system error n.
class PadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VirtualPad {
public:
    // Unplugs the pad.
    virtual ~VirtualPad() = default;
    // Shows the report; throws PadError.
    virtual void submit(const PadReport& report) = 0;
};

class PadBus {
public:
    virtual ~PadBus() = default;
    // Plugs a pad in under `serial`; nothing when the bus already has a pad
    // of that serial or no room for another. Throws PadError when the pad
    // cannot be made. The pad keeps the bus open while it lives.
    virtual std::unique_ptr<VirtualPad> plug_in(std::uint32_t serial, const PadIdentity& identity) = 0;
};

class PadDriver {
public:
    virtual ~PadDriver() = default;
    // Opens the bus; throws PadError ("BusNotFound" when there is none).
    virtual std::shared_ptr<PadBus> connect() = 0;
};

// The kernel's uinput device.
class UinputPadDriver final : public PadDriver {
public:
    explicit UinputPadDriver(std::string device = "/dev/uinput") : device_(std::move(device)) {}
    std::shared_ptr<PadBus> connect() override;

private:
    std::string device_;
};

// One input event that a uinput pad writes.
struct PadInputEvent {
    unsigned type = 0;
    unsigned code = 0;
    int value = 0;

    bool operator==(const PadInputEvent&) const = default;
};

// The events that show `report` on a uinput pad, in the layout of the
// kernel's own Xbox 360 driver (evdev's Y axes point down, the d-pad is a
// hat), ending with the report's synchronisation.
std::vector<PadInputEvent> uinput_events(const PadReport& report);

// Keeps in memory what its pads are sent. A bus has room for `capacity`
// pads at once.
class RecordingPadDriver final : public PadDriver {
public:
    enum class Kind { PlugIn, Report, Unplug };
    struct Record {
        Kind kind = Kind::PlugIn;
        std::uint32_t serial = 0;
        PadIdentity identity;  // PlugIn
        PadReport report;      // Report
    };

    explicit RecordingPadDriver(std::size_t capacity = 16);
    std::shared_ptr<PadBus> connect() override;

    // Everything in order.
    std::vector<Record> records() const;
    // The pads plugged in now by serial, with their last report (none yet
    // for a pad that was sent nothing).
    std::map<std::uint32_t, std::optional<PadReport>> pads() const;
    int connections() const;

    struct Log;

private:
    std::shared_ptr<Log> log_;
};

}  // namespace qzn
