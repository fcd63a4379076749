#include "platform/virtual_pads.hpp"

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include <fmt/format.h>

namespace qzn {

namespace {

std::string system_error_name(int code) {
    return fmt::format("WinError({})", code);
}

// The buttons of the kernel's Xbox 360 driver, by XInput bit.
struct ButtonCode {
    std::uint16_t bit;
    unsigned code;
};
constexpr ButtonCode kButtonCodes[] = {
    {pad_button::kA, BTN_A},
    {pad_button::kB, BTN_B},
    {pad_button::kX, BTN_X},
    {pad_button::kY, BTN_Y},
    {pad_button::kLeftShoulder, BTN_TL},
    {pad_button::kRightShoulder, BTN_TR},
    {pad_button::kBack, BTN_SELECT},
    {pad_button::kStart, BTN_START},
    {pad_button::kGuide, BTN_MODE},
    {pad_button::kLeftThumb, BTN_THUMBL},
    {pad_button::kRightThumb, BTN_THUMBR},
};

// evdev's Y axes point down: the upward report value is turned over.
int downward(std::int16_t upward) {
    return upward == -32768 ? 32767 : -upward;
}

int held(std::uint16_t buttons, std::uint16_t bit) {
    return (buttons & bit) ? 1 : 0;
}

class UinputBus;

class UinputPad final : public VirtualPad {
public:
    UinputPad(std::shared_ptr<UinputBus> bus, std::uint32_t serial, libevdev* description, libevdev_uinput* device,
              int fd)
        : bus_(std::move(bus)), serial_(serial), description_(description), device_(device), fd_(fd) {}
    ~UinputPad() override;

    void submit(const PadReport& report) override {
        for (const auto& event : uinput_events(report)) {
            const int rc = libevdev_uinput_write_event(device_, event.type, event.code, event.value);
            if (rc == -ENODEV) throw PadError("TargetNotReady");
            if (rc < 0) throw PadError(system_error_name(-rc));
        }
    }

private:
    std::shared_ptr<UinputBus> bus_;
    std::uint32_t serial_;
    libevdev* description_;
    libevdev_uinput* device_;
    int fd_;
};

// The bus connection is the open device that answered the version check;
// each pad opens the device again (uinput makes one input device per open
// file).
class UinputBus final : public PadBus, public std::enable_shared_from_this<UinputBus> {
public:
    UinputBus(std::string device, int fd) : device_(std::move(device)), fd_(fd) {}
    ~UinputBus() override { ::close(fd_); }

    std::unique_ptr<VirtualPad> plug_in(std::uint32_t serial, const PadIdentity& identity) override {
        if (serials_.count(serial)) return nullptr;
        const int fd = ::open(device_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) throw PadError(system_error_name(errno));
        libevdev* description = describe(identity);
        libevdev_uinput* device = nullptr;
        const int rc = libevdev_uinput_create_from_device(description, fd, &device);
        if (rc < 0) {
            libevdev_free(description);
            ::close(fd);
            throw PadError(system_error_name(-rc));
        }
        serials_.insert(serial);
        return std::make_unique<UinputPad>(shared_from_this(), serial, description, device, fd);
    }

    void unplugged(std::uint32_t serial) { serials_.erase(serial); }

private:
    static libevdev* describe(const PadIdentity& identity) {
        libevdev* dev = libevdev_new();
        libevdev_set_name(dev, identity.name.c_str());
        libevdev_set_id_bustype(dev, BUS_USB);
        libevdev_set_id_vendor(dev, identity.vendor);
        libevdev_set_id_product(dev, identity.product);
        libevdev_set_id_version(dev, 0x0110);
        libevdev_enable_event_type(dev, EV_KEY);
        for (const auto& button : kButtonCodes) libevdev_enable_event_code(dev, EV_KEY, button.code, nullptr);
        libevdev_enable_event_type(dev, EV_ABS);
        const input_absinfo stick{0, -32768, 32767, 16, 128, 0};
        const input_absinfo trigger{0, 0, 255, 0, 0, 0};
        const input_absinfo hat{0, -1, 1, 0, 0, 0};
        for (unsigned axis : {ABS_X, ABS_Y, ABS_RX, ABS_RY}) libevdev_enable_event_code(dev, EV_ABS, axis, &stick);
        for (unsigned axis : {ABS_Z, ABS_RZ}) libevdev_enable_event_code(dev, EV_ABS, axis, &trigger);
        for (unsigned axis : {ABS_HAT0X, ABS_HAT0Y}) libevdev_enable_event_code(dev, EV_ABS, axis, &hat);
        return dev;
    }

    std::string device_;
    int fd_;
    // Guarded by the caller, which holds one lock over the bus and its pads.
    std::set<std::uint32_t> serials_;
};

UinputPad::~UinputPad() {
    libevdev_uinput_destroy(device_);
    ::close(fd_);
    libevdev_free(description_);
    bus_->unplugged(serial_);
}

}  // namespace

std::shared_ptr<PadBus> UinputPadDriver::connect() {
    const int fd = ::open(device_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT || code == ENODEV || code == ENXIO || code == ENOTDIR) throw PadError("BusNotFound");
        throw PadError(fmt::format("BusAccessFailed({})", code));
    }
    int version = 0;
    if (::ioctl(fd, UI_GET_VERSION, &version) != 0) {
        ::close(fd);
        throw PadError("BusVersionMismatch");
    }
    return std::make_shared<UinputBus>(device_, fd);
}

std::vector<PadInputEvent> uinput_events(const PadReport& report) {
    std::vector<PadInputEvent> out;
    out.reserve(std::size(kButtonCodes) + 9);
    for (const auto& button : kButtonCodes) out.push_back({EV_KEY, button.code, held(report.buttons, button.bit)});
    out.push_back({EV_ABS, ABS_X, report.left_x});
    out.push_back({EV_ABS, ABS_Y, downward(report.left_y)});
    out.push_back({EV_ABS, ABS_RX, report.right_x});
    out.push_back({EV_ABS, ABS_RY, downward(report.right_y)});
    out.push_back({EV_ABS, ABS_Z, report.left_trigger});
    out.push_back({EV_ABS, ABS_RZ, report.right_trigger});
    out.push_back({EV_ABS, ABS_HAT0X,
                   held(report.buttons, pad_button::kDpadRight) - held(report.buttons, pad_button::kDpadLeft)});
    out.push_back(
        {EV_ABS, ABS_HAT0Y, held(report.buttons, pad_button::kDpadDown) - held(report.buttons, pad_button::kDpadUp)});
    out.push_back({EV_SYN, SYN_REPORT, 0});
    return out;
}

// --- The recording driver ---------------------------------------------------

struct RecordingPadDriver::Log {
    mutable std::mutex mutex;
    std::size_t capacity = 0;
    int connections = 0;
    std::vector<Record> records;
    std::map<std::uint32_t, std::optional<PadReport>> pads;

    void add(Record record) {
        std::lock_guard lock(mutex);
        if (record.kind == Kind::PlugIn) pads[record.serial] = std::nullopt;
        if (record.kind == Kind::Report) pads[record.serial] = record.report;
        if (record.kind == Kind::Unplug) pads.erase(record.serial);
        records.push_back(std::move(record));
    }
};

namespace {

class RecordingPad final : public VirtualPad {
public:
    RecordingPad(std::shared_ptr<PadBus> bus, std::shared_ptr<RecordingPadDriver::Log> log, std::uint32_t serial)
        : bus_(std::move(bus)), log_(std::move(log)), serial_(serial) {}
    ~RecordingPad() override { log_->add({RecordingPadDriver::Kind::Unplug, serial_, {}, {}}); }

    void submit(const PadReport& report) override {
        log_->add({RecordingPadDriver::Kind::Report, serial_, {}, report});
    }

private:
    std::shared_ptr<PadBus> bus_;
    std::shared_ptr<RecordingPadDriver::Log> log_;
    std::uint32_t serial_;
};

class RecordingBus final : public PadBus, public std::enable_shared_from_this<RecordingBus> {
public:
    explicit RecordingBus(std::shared_ptr<RecordingPadDriver::Log> log) : log_(std::move(log)) {}

    std::unique_ptr<VirtualPad> plug_in(std::uint32_t serial, const PadIdentity& identity) override {
        {
            std::lock_guard lock(log_->mutex);
            if (log_->pads.count(serial) || log_->pads.size() >= log_->capacity) return nullptr;
        }
        log_->add({RecordingPadDriver::Kind::PlugIn, serial, identity, {}});
        return std::make_unique<RecordingPad>(shared_from_this(), log_, serial);
    }

private:
    std::shared_ptr<RecordingPadDriver::Log> log_;
};

}  // namespace

RecordingPadDriver::RecordingPadDriver(std::size_t capacity) : log_(std::make_shared<Log>()) {
    log_->capacity = capacity;
}

std::shared_ptr<PadBus> RecordingPadDriver::connect() {
    {
        std::lock_guard lock(log_->mutex);
        ++log_->connections;
    }
    return std::make_shared<RecordingBus>(log_);
}

std::vector<RecordingPadDriver::Record> RecordingPadDriver::records() const {
    std::lock_guard lock(log_->mutex);
    return log_->records;
}

std::map<std::uint32_t, std::optional<PadReport>> RecordingPadDriver::pads() const {
    std::lock_guard lock(log_->mutex);
    return log_->pads;
}

int RecordingPadDriver::connections() const {
    std::lock_guard lock(log_->mutex);
    return log_->connections;
}

}  // namespace qzn
