#include "platform/input_synth.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <optional>
#include <set>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "platform/x_display.hpp"

namespace qzn {

namespace {

KeySym keysym_of(NamedKey key) {
    switch (key) {
        case NamedKey::Return: return XK_Return;
        case NamedKey::Escape: return XK_Escape;
        case NamedKey::Backspace: return XK_BackSpace;
        case NamedKey::Tab: return XK_Tab;
        case NamedKey::Space: return XK_space;
        case NamedKey::ArrowLeft: return XK_Left;
        case NamedKey::ArrowRight: return XK_Right;
        case NamedKey::ArrowUp: return XK_Up;
        case NamedKey::ArrowDown: return XK_Down;
        case NamedKey::Delete: return XK_Delete;
        case NamedKey::Home: return XK_Home;
        case NamedKey::End: return XK_End;
        case NamedKey::PageUp: return XK_Prior;
        case NamedKey::PageDown: return XK_Next;
        case NamedKey::CapsLock: return XK_Caps_Lock;
        case NamedKey::Shift: return XK_Shift_L;
        case NamedKey::Control: return XK_Control_L;
        case NamedKey::Alt: return XK_Alt_L;
        case NamedKey::Meta: return XK_Super_L;
        default: break;
    }
    // F1 to F12 follow each other in both lists.
    return XK_F1 + (static_cast<int>(key) - static_cast<int>(NamedKey::F1));
}

// X names the Latin-1 characters by their code; every other character has
// a keysym of its own in the Unicode block.
KeySym keysym_of(char32_t character) {
    if ((character >= 0x20 && character <= 0x7e) || (character >= 0xa0 && character <= 0xff)) return character;
    return 0x01000000 | character;
}

unsigned x_button(MouseButton button) {
    switch (button) {
        case MouseButton::Left: return 1;
        case MouseButton::Middle: return 2;
        case MouseButton::Right: return 3;
    }
    return 1;
}

// The wheel is buttons 4 (up) and 5 (down): a notch is one click.
constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;

// Extension requests (XTest, RandR) go out under the process-wide lock of
// the extensions' connection lists: the screen captures and the idle time
// use the same extensions from other threads.
template <typename Request>
auto with_extensions(Request request) {
    const auto extensions = lock_x_extensions();
    return request();
}

}  // namespace

struct InputSynth::Link {
    Display* display = nullptr;
    std::set<KeyCode> keys;
    std::set<unsigned> buttons;

    // Waits until the server has taken the events in, so that a later look
    // at the display (by anyone) sees them.
    void settle() { XSync(display, False); }

    void send_key(KeyCode code, Press press) {
        const bool down = press == Press::Down;
        if (!with_extensions([&] { return XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime); })) {
            throw InputSynthError(fmt::format("XTestFakeKeyEvent refused key {}", code));
        }
        settle();
        if (down) {
            keys.insert(code);
        } else {
            keys.erase(code);
        }
    }

    void send_button(unsigned number, Press press) {
        const bool down = press == Press::Down;
        if (!with_extensions([&] { return XTestFakeButtonEvent(display, number, down ? True : False, CurrentTime); })) {
            throw InputSynthError(fmt::format("XTestFakeButtonEvent refused button {}", number));
        }
        settle();
        if (down) {
            buttons.insert(number);
        } else {
            buttons.erase(number);
        }
    }

    KeyCode code_of(KeySym sym) const { return XKeysymToKeycode(display, sym); }
};

InputSynth::InputSynth(const char* display_name) : link_(std::make_unique<Link>()) {
    link_->display = open_x_display(display_name);
    if (!link_->display) throw InputSynthError("cannot open the X display");
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    const auto extensions = lock_x_extensions();
    if (!XTestQueryExtension(link_->display, &event_base, &error_base, &major, &minor)) {
        XCloseDisplay(link_->display);
        throw InputSynthError("the X display has no XTEST extension");
    }
}

InputSynth::~InputSynth() {
    try {
        release_all();
    } catch (const InputSynthError&) {
        // Closing the connection is all that is left to do.
    }
    const auto extensions = lock_x_extensions();
    XCloseDisplay(link_->display);
}

DisplayArea InputSynth::primary_display() {
    Display* display = link_->display;
    const Window root = DefaultRootWindow(display);
    int count = 0;
    DisplayArea out;
    bool found = false;
    const auto extensions = lock_x_extensions();
    if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
        for (int i = 0; i < count && !found; ++i) {
            if (monitors[i].primary) {
                out = {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
                found = true;
            }
        }
        if (!found && count > 0) {
            out = {monitors[0].x, monitors[0].y, monitors[0].width, monitors[0].height};
            found = true;
        }
        XRRFreeMonitors(monitors);
    }
    if (!found) {
        const int screen = DefaultScreen(display);
        out = {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    }
    if (out.width <= 0 || out.height <= 0) throw InputSynthError("the primary monitor has no size");
    return out;
}

void InputSynth::move_to(int x, int y) {
    if (!with_extensions(
            [&] { return XTestFakeMotionEvent(link_->display, DefaultScreen(link_->display), x, y, CurrentTime); })) {
        throw InputSynthError("XTestFakeMotionEvent refused the move");
    }
    link_->settle();
}

void InputSynth::move_by(int dx, int dy) {
    if (!with_extensions([&] { return XTestFakeRelativeMotionEvent(link_->display, dx, dy, CurrentTime); })) {
        throw InputSynthError("XTestFakeRelativeMotionEvent refused the move");
    }
    link_->settle();
}

void InputSynth::button(MouseButton button, Press press) {
    link_->send_button(x_button(button), press);
}

void InputSynth::click(MouseButton button) {
    link_->send_button(x_button(button), Press::Down);
    link_->send_button(x_button(button), Press::Up);
}

void InputSynth::scroll(int notches) {
    const unsigned wheel = notches > 0 ? kWheelDown : kWheelUp;
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
        link_->send_button(wheel, Press::Down);
        link_->send_button(wheel, Press::Up);
    }
}

void InputSynth::key(NamedKey key, Press press) {
    const KeyCode code = link_->code_of(keysym_of(key));
    if (code == 0) throw InputSynthError(fmt::format("no key of this keyboard makes keysym {:#x}", keysym_of(key)));
    link_->send_key(code, press);
}

void InputSynth::character(char32_t character, Press press) {
    const KeyCode code = link_->code_of(keysym_of(character));
    if (code == 0) throw InputSynthError(fmt::format("no key of the keyboard layout types {}", utf8_of(character)));
    link_->send_key(code, press);
}

void InputSynth::key(const KeyChoice& key, Press press) {
    if (const auto* named = std::get_if<NamedKey>(&key)) {
        this->key(*named, press);
    } else {
        character(std::get<char32_t>(key), press);
    }
}

void InputSynth::release_all() {
    // Copies: each release takes its entry out of the set. One failed
    // release does not keep the others held.
    const auto keys = link_->keys;
    const auto buttons = link_->buttons;
    std::optional<InputSynthError> first_failure;
    const auto attempt = [&](auto&& release) {
        try {
            release();
        } catch (const InputSynthError& e) {
            if (!first_failure) first_failure = e;
        }
    };
    for (const KeyCode code : keys) attempt([&] { link_->send_key(code, Press::Up); });
    for (const unsigned number : buttons) attempt([&] { link_->send_button(number, Press::Up); });
    if (first_failure) throw *first_failure;
}

std::size_t InputSynth::held_count() const {
    return link_->keys.size() + link_->buttons.size();
}

}  // namespace qzn
