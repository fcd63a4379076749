#include "parties/party_share_gamepad.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"gamepads"};

// The largest serial number a bus hands out.
constexpr std::uint32_t kLastSerial = 65534;

// Report bit for each button of the browser's standard gamepad layout.
struct ButtonBit {
    int browser_button;
    std::uint16_t report_bit;
};
constexpr ButtonBit kButtonBits[] = {
    {12, pad_button::kDpadUp},
    {13, pad_button::kDpadDown},
    {14, pad_button::kDpadLeft},
    {15, pad_button::kDpadRight},
    {9, pad_button::kStart},
    {8, pad_button::kBack},
    {10, pad_button::kLeftThumb},
    {11, pad_button::kRightThumb},
    {4, pad_button::kLeftShoulder},
    {5, pad_button::kRightShoulder},
    {0, pad_button::kA},
    {1, pad_button::kB},
    {2, pad_button::kX},
    {3, pad_button::kY},
};

std::int32_t axis_value(std::span<const std::int32_t> axes, std::size_t index, std::int32_t missing) {
    return index < axes.size() ? std::clamp(axes[index], -127, 127) : missing;
}

// A stick axis: -127..127 onto -32767..32767 (32-bit float arithmetic, cut
// towards zero).
std::int16_t stick(std::int32_t value) {
    const float scaled = std::clamp(static_cast<float>(value) / 127.0f * 32767.0f, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(std::trunc(scaled));
}

// A trigger axis: -127 (released) .. 127 (fully pressed) onto 0..255.
std::uint8_t trigger(std::int32_t value) {
    const float scaled = std::clamp(static_cast<float>(value + 127) / 254.0f * 255.0f, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(std::trunc(scaled));
}

std::string gamepad_driver_page() {
    const char* raw = std::getenv("QZN_GAMEPAD_DRIVER_URL");
    const auto page = trim_ws(raw ? std::string_view(raw) : std::string_view());
    if (page.empty() || !is_valid_utf8(page)) return kDefaultGamepadDriverUrl;
    return std::string(page);
}

}  // namespace

PadIdentity xbox360_identity() {
    return PadIdentity{kPadVendorId, kPadProductId, "Microsoft X-Box 360 pad"};
}

PadReport gamepad_report(std::uint32_t buttons, std::span<const std::int32_t> axes) {
    PadReport report;
    for (const auto& bit : kButtonBits)
        if (buttons & (1u << bit.browser_button)) report.buttons |= bit.report_bit;
    // The browser's Y axes point down, the report's up.
    report.left_x = stick(axis_value(axes, 0, 0));
    report.left_y = static_cast<std::int16_t>(-stick(axis_value(axes, 1, 0)));
    report.right_x = stick(axis_value(axes, 2, 0));
    report.right_y = static_cast<std::int16_t>(-stick(axis_value(axes, 3, 0)));
    // A trigger the event does not give counts as the middle position.
    report.left_trigger = trigger(axis_value(axes, 4, 0));
    report.right_trigger = trigger(axis_value(axes, 5, 0));
    return report;
}

VigemBackend::VigemBackend() : driver_page_(gamepad_driver_page()), driver_(std::make_shared<UinputPadDriver>()) {}

void VigemBackend::use_driver(std::shared_ptr<PadDriver> driver) {
    std::lock_guard lock(mutex_);
    link_.reset();
    driver_ = std::move(driver);
}

std::shared_ptr<PadDriver> VigemBackend::driver() {
    std::lock_guard lock(mutex_);
    return driver_;
}

void VigemBackend::apply_gamepad(std::int32_t slot, std::uint32_t buttons, std::span<const std::int32_t> axes,
                                 const std::atomic<bool>* cut_off) {
    std::lock_guard lock(mutex_);
    if (cut_off && cut_off->load()) return;
    if (!link_) {
        try {
            link_ = BusLink{driver_->connect(), {}};
        } catch (const PadError& e) {
            fail("ViGEmBus indisponible : ViGEm connect: {}", e.what());
        }
    }
    auto pad = link_->pads.find(slot);
    if (pad == link_->pads.end()) {
        std::unique_ptr<VirtualPad> plugged;
        try {
            for (std::uint32_t serial = 1; serial <= kLastSerial && !plugged; ++serial)
                plugged = link_->bus->plug_in(serial, xbox360_identity());
        } catch (const PadError& e) {
            fail("ViGEm plugin: {}", e.what());
        }
        if (!plugged) fail("ViGEm plugin: NoFreeSlot");
        pad = link_->pads.emplace(slot, std::move(plugged)).first;
    }
    try {
        pad->second->submit(gamepad_report(buttons, axes));
    } catch (const PadError& e) {
        fail("ViGEm update: {}", e.what());
    }
}

void VigemBackend::neutralise_locked() {
    if (!link_) return;
    for (auto& [slot, pad] : link_->pads) {
        best_effort(kLog, fmt::format("neutral report of slot {}", slot), [&] { pad->submit(PadReport{}); });
    }
}

void VigemBackend::neutralise() {
    std::lock_guard lock(mutex_);
    neutralise_locked();
}

void VigemBackend::reset_gamepads() {
    std::lock_guard lock(mutex_);
    neutralise_locked();
    // The pads unplug, then the bus closes with its last reference.
    link_.reset();
}

namespace {

// Whether the driver answers; the connection is closed at once.
bool driver_answers(VigemBackend& backend) {
    try {
        backend.driver()->connect();
        return true;
    } catch (const PadError&) {
        return false;
    }
}

struct DriverInstall {
    bool success = false;
    std::string message;
    std::string log;
    std::optional<std::string> manual_download_url;
};
constexpr std::string_view record_name(const DriverInstall*) {
    return "DriverInstall";
}
template <typename V, typename R>
requires same_record<R, DriverInstall>
void visit(V& v, R& r) {
    v.field("success", r.success);
    v.field("message", r.message);
    v.field("log", r.log);
    v.field("manual_download_url", r.manual_download_url);
}

bool party_share_vigem_probe(Ctx& ctx, const Caller&, const NoArgs&) {
    return driver_answers(ctx.state<VigemBackend>());
}

// Nothing is installed from here: uinput is part of the kernel, and giving
// this user access to it is the administrator's choice.
DriverInstall party_share_vigem_install_auto(Ctx& ctx, const Caller&, const NoArgs&) {
    auto& backend = ctx.state<VigemBackend>();
    if (driver_answers(backend))
        return DriverInstall{true, "ViGEmBus est déjà installé sur ce système.", "", std::nullopt};
    return DriverInstall{
        false,
        "Charge le module uinput (sudo modprobe uinput) et donne l'accès à /dev/uinput, puis clique « Re-vérifier ».",
        "", backend.driver_page()};
}

}  // namespace

const ModuleDescriptor& party_share_gamepad_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_share_vigem_probe", .fn = bind<party_share_vigem_probe>()},
        {.name = "party_share_vigem_install_auto", .fn = bind<party_share_vigem_install_auto>()},
    };
    static constexpr StateBinding kStates[] = {
        {"VigemBackend", [](Runtime& r) { r.states.emplace<VigemBackend>(); }},
    };
    static constexpr ModuleDescriptor kModule{"party_share_gamepad", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
