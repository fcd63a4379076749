#pragma once
// Keyboard and mouse input synthesised on the X11 display through the XTEST
// extension, as if a local keyboard and mouse had made it. Each synthesiser
// has its own connection to the display and remembers which keys and buttons
// it holds down, so that its owner can let go of all of them at once (when
// remote input is cut off, nothing it pressed stays pressed). Every call waits
// until the X server has taken the event in.
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <variant>

#include <fmt/format.h>

#include "core/errors.hpp"

namespace qzn {

class InputSynthError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Press { Down, Up };

enum class MouseButton { Left, Middle, Right };

// The keys named by what they do rather than by the character they type.
enum class NamedKey {
    Return,
    Escape,
    Backspace,
    Tab,
    Space,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    ArrowDown,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    CapsLock,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Shift,
    Control,
    Alt,
    Meta,
};

// A key chosen by name or by the character it types.
using KeyChoice = std::variant<NamedKey, char32_t>;

// A monitor's place on the X screen, in pixels.
struct DisplayArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class InputSynth {
public:
    // Opens a connection to `display_name` (the DISPLAY of the process when
    // null); throws InputSynthError when the display cannot be opened or has
    // no XTEST extension.
    explicit InputSynth(const char* display_name = nullptr);
    // Lets go of whatever it still holds, then closes its connection.
    ~InputSynth();
    InputSynth(const InputSynth&) = delete;
    InputSynth& operator=(const InputSynth&) = delete;

    // The primary monitor (RandR's primary, else its first monitor, else the
    // whole screen).
    DisplayArea primary_display();
    // Moves the pointer to a position of the whole screen.
    void move_to(int x, int y);
    // Moves the pointer by an offset; the server's pointer acceleration applies.
    void move_by(int dx, int dy);
    void button(MouseButton button, Press press);
    // Presses and releases the button.
    void click(MouseButton button);
    // Turns the vertical wheel by whole notches; positive scrolls down.
    void scroll(int notches);
    void key(NamedKey key, Press press);
    // The key that types `character` on the current keyboard layout, sent
    // without adding Shift (a capital letter presses the letter's key);
    // throws InputSynthError when no key of the layout types it.
    void character(char32_t character, Press press);
    void key(const KeyChoice& key, Press press);
    // Releases every key and button this synthesiser holds down.
    void release_all();
    // How many keys and buttons it holds down.
    std::size_t held_count() const;

private:
    struct Link;
    std::unique_ptr<Link> link_;
};

// A synthesiser made at its first use and kept, behind one lock: the events
// of concurrent callers are replayed one after another and never interleave.
class SharedSynth {
public:
    // Runs `fn` with the synthesiser, made first when there is none yet; a
    // synthesiser that cannot be made fails the command with
    // "init synthesiser: {e}", and the next use tries again.
    template <typename Fn>
    decltype(auto) with(Fn&& fn) {
        std::lock_guard lock(mutex_);
        if (!synth_) {
            try {
                synth_.emplace();
            } catch (const InputSynthError& e) {
                fail("init synthesiser: {}", e.what());
            }
        }
        return fn(*synth_);
    }
    // Runs `fn` under the lock with the synthesiser, or with null when none
    // was made yet (nothing is held then); never makes one.
    template <typename Fn>
    decltype(auto) if_made(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return fn(synth_ ? &*synth_ : nullptr);
    }
    // Lets go of everything held, when a synthesiser was made; throws
    // InputSynthError when a release fails.
    void release_all() {
        if_made([](InputSynth* synth) {
            if (synth) synth->release_all();
        });
    }

private:
    std::mutex mutex_;
    std::optional<InputSynth> synth_;
};

}  // namespace qzn
