#pragma once
// System-wide keyboard shortcuts on the X11 display: a shortcut such as
// "CommandOrControl+M" is grabbed on the root window, so its presses and
// releases reach the client whichever window has the focus (push-to-talk
// while a game runs). Each press and release is published on the event bus
// as "global-shortcut://event" with {"shortcut", "state": "Pressed" |
// "Released"}, the shortcut written as it was registered. Key repeat while a
// key is held sends nothing more. Without an X display, registering fails.
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.hpp"

namespace qzn {

class ShortcutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kShortcutEvent = "global-shortcut://event";

// A parsed accelerator: the X modifier mask and the key symbol.
struct Accelerator {
    unsigned modifiers = 0;
    unsigned long keysym = 0;
};

// Parses "CommandOrControl+Shift+K", "Alt+F5", "Super+Space"... (modifiers
// and one key joined by plus signs, case-insensitive); throws ShortcutError
// naming what it cannot read.
Accelerator parse_accelerator(std::string_view text);

class GlobalShortcuts {
public:
    explicit GlobalShortcuts(EventBus& events);
    ~GlobalShortcuts();
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    // Grabs every shortcut, or none: throws ShortcutError when one cannot be
    // parsed or grabbed (no display, or another program holds it). A
    // shortcut already registered stays registered.
    void register_all(const std::vector<std::string>& shortcuts);
    // Releases the shortcuts; an unknown one is ignored.
    void unregister_all(const std::vector<std::string>& shortcuts);
    // Releases every shortcut.
    void clear();
    bool is_registered(const std::string& shortcut);
    // Releases everything and closes the display connection; the event bus
    // is not used afterwards.
    void shutdown();

private:
    struct Grabber;
    Grabber& grabber();

    EventBus& events_;
    std::mutex mutex_;
    std::unique_ptr<Grabber> grabber_;
};

}  // namespace qzn
