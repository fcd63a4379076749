#pragma once
// Virtual gamepads for the guests of a shared game: every player slot that
// sends a gamepad event gets a virtual wired Xbox 360 controller on this
// machine (`VigemBackend`, over the kernel's uinput device), plus the two
// driver commands, the probe and the install help. Without uinput every
// gamepad event fails with the connection's text; keyboard and mouse do not
// depend on it.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "core/module.hpp"
#include "platform/virtual_pads.hpp"

namespace qzn {

// What the pads say they are: a wired Xbox 360 controller.
inline constexpr std::uint16_t kPadVendorId = 0x045E;
inline constexpr std::uint16_t kPadProductId = 0x028E;
PadIdentity xbox360_identity();

// The report of a guest's gamepad event: `buttons` has bit n set for button
// n of the browser's standard layout, `axes` are the browser's axes scaled
// to -127..127 (sticks then triggers); a missing stick is centred, a missing
// trigger half pressed (127).
PadReport gamepad_report(std::uint32_t buttons, std::span<const std::int32_t> axes);

// Where a host learns to give the client virtual gamepads (the kernel's
// uinput page) unless QZN_GAMEPAD_DRIVER_URL names another page.
inline constexpr const char* kDefaultGamepadDriverUrl = "https://www.kernel.org/doc/html/latest/input/uinput.html";

class VigemBackend {
public:
    // Pads on the machine's uinput device; the driver page is read from the
    // environment once, here.
    VigemBackend();
    const std::string& driver_page() const { return driver_page_; }
    // Pads of another driver from now on (the recording one where uinput
    // cannot exist); the current pads go.
    void use_driver(std::shared_ptr<PadDriver> driver);
    std::shared_ptr<PadDriver> driver();

    // Shows the event on the slot's controller, connecting to the bus and
    // plugging the controller in at the slot's first event. Nothing happens
    // when `cut_off` is set, read under the lock (the kill switch). Fails with
    // "ViGEmBus indisponible : ViGEm connect: {name}", "ViGEm plugin: {name}"
    // or "ViGEm update: {name}".
    void apply_gamepad(std::int32_t slot, std::uint32_t buttons, std::span<const std::int32_t> axes,
                       const std::atomic<bool>* cut_off = nullptr);
    // Sends every controller a report with nothing pressed; they stay
    // plugged in. Failures are logged.
    void neutralise();
    // Sends every controller a report with nothing pressed, unplugs them all
    // and closes the bus; the next event connects again.
    void reset_gamepads();

private:
    struct BusLink {
        std::shared_ptr<PadBus> bus;
        std::map<std::int32_t, std::unique_ptr<VirtualPad>> pads;
    };
    void neutralise_locked();

    const std::string driver_page_;
    std::mutex mutex_;
    std::shared_ptr<PadDriver> driver_;
    std::optional<BusLink> link_;
};

const ModuleDescriptor& party_share_gamepad_module();

}  // namespace qzn
