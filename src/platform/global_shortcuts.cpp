/*
 * Turns accelerator texts such as "Ctrl+Shift+A" into X key grabs on the root window and emits an
 * event when a grabbed key goes down or up. A single thread works the X connection: the public
 * methods take a mutex, queue a job, wake that thread through a pipe and wait for the job's result
 * or exception. Connection and thread start with the first registration and end at shutdown or
 * destruction. Jobs and key events take turns on the one thread, so the table of grabs needs no
 * lock of its own.
 */
#include "platform/global_shortcuts.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "core/log.hpp"
#include "platform/x_display.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"shortcuts"};

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

unsigned modifier_of(const std::string& word) {
    if (word == "COMMANDORCONTROL" || word == "CMDORCTRL" || word == "CONTROL" || word == "CTRL") return ControlMask;
    if (word == "ALT" || word == "OPTION" || word == "ALTGR") return Mod1Mask;
    if (word == "SHIFT") return ShiftMask;
    if (word == "SUPER" || word == "META" || word == "COMMAND" || word == "CMD") return Mod4Mask;
    return 0;
}

// Key names of the accelerator syntax that X spells otherwise.
KeySym named_key(const std::string& word) {
    static const std::map<std::string, KeySym> kNames = {
        {"SPACE", XK_space},
        {"ENTER", XK_Return},
        {"RETURN", XK_Return},
        {"TAB", XK_Tab},
        {"ESCAPE", XK_Escape},
        {"ESC", XK_Escape},
        {"BACKSPACE", XK_BackSpace},
        {"DELETE", XK_Delete},
        {"INSERT", XK_Insert},
        {"HOME", XK_Home},
        {"END", XK_End},
        {"PAGEUP", XK_Page_Up},
        {"PAGEDOWN", XK_Page_Down},
        {"UP", XK_Up},
        {"DOWN", XK_Down},
        {"LEFT", XK_Left},
        {"RIGHT", XK_Right},
        {"ARROWUP", XK_Up},
        {"ARROWDOWN", XK_Down},
        {"ARROWLEFT", XK_Left},
        {"ARROWRIGHT", XK_Right},
        {"PLUS", XK_plus},
        {"MINUS", XK_minus},
        {"PAUSE", XK_Pause},
        {"PRINTSCREEN", XK_Print},
        {"CAPSLOCK", XK_Caps_Lock},
    };
    if (auto found = kNames.find(word); found != kNames.end()) return found->second;
    if (word.size() == 1) {
        const auto c = static_cast<unsigned char>(word[0]);
        if (std::isalpha(c)) return XK_a + (std::tolower(c) - 'a');
        if (std::isdigit(c)) return XK_0 + (c - '0');
        // Punctuation: X names these keysyms by their Latin-1 code.
        if (c > 0x20 && c < 0x7f) return c;
    }
    if (word.size() >= 2 && word[0] == 'F') {
        const auto rest = word.substr(1);
        if (std::all_of(rest.begin(), rest.end(), [](unsigned char c) { return std::isdigit(c); })) {
            const int n = std::stoi(rest);
            // "F5" gives XK_F1 + 4, and "F25" falls through to NoSymbol. A lone "F" was already
            // taken as a letter above.
            if (n >= 1 && n <= 24) return XK_F1 + (n - 1);
        }
    }
    return NoSymbol;
}

// Caps Lock and Num Lock must not change what the shortcut is: each grab is
// made under the four combinations of the two.
constexpr unsigned kLockMasks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// Dropped from an event's state before it is compared: Ctrl with Num Lock on arrives as 0x14 and
// is compared as 0x04.
constexpr unsigned kIgnoredMasks = LockMask | Mod2Mask;

// X reports a refused grab later, through the error handler; the handler is
// installed only around our own grabs.
std::atomic<bool> g_grab_refused{false};
// BadAccess is the server's answer when another client holds the combination. Other errors are
// swallowed while this handler is installed.
int record_grab_error(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) g_grab_refused = true;
    return 0;
}

}  // namespace

// The last word must be a key and those before it modifiers: "Ctrl+Shift+A" gives ControlMask |
// ShiftMask and XK_a, while "Ctrl+" fails because CTRL is then looked up as a key.
Accelerator parse_accelerator(std::string_view text) {
    Accelerator out;
    std::vector<std::string> words;
    std::string current;
    for (char c : text) {
        // A plus sign separates only after a word has begun, so the second one in "Ctrl++" is the
        // key itself. Spaces are dropped, which makes "Page Up" the same as "PageUp".
        if (c == '+' && !current.empty()) {
            words.push_back(upper_ascii(current));
            current.clear();
        } else if (c != ' ') {
            current += c;
        }
    }
    if (!current.empty()) words.push_back(upper_ascii(current));
    if (words.empty()) throw ShortcutError("empty shortcut");
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const auto mask = modifier_of(words[i]);
        if (mask == 0) throw ShortcutError(fmt::format("unknown modifier {} in shortcut {}", words[i], text));
        out.modifiers |= mask;
    }
    out.keysym = named_key(words.back());
    if (out.keysym == NoSymbol) throw ShortcutError(fmt::format("unknown key {} in shortcut {}", words.back(), text));
    return out;
}

// Holds the X connection, the thread that serves it and that thread's queue of jobs. The methods
// from grab_key to handle must run on that thread, so outside callers reach them through
// run_on_thread.
struct GlobalShortcuts::Grabber {
    struct Grab {
        KeyCode keycode = 0;
        unsigned modifiers = 0;
        bool pressed = false;
    };

    EventBus& events;
    Display* display = nullptr;
    int wake[2] = {-1, -1};
    std::thread thread;
    std::mutex jobs_mutex;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    // Touched on the X thread only.
    std::map<std::string, Grab> grabs;

    explicit Grabber(EventBus& bus) : events(bus) {
        display = open_x_display();
        if (!display) throw ShortcutError("global shortcuts need an X display");
        if (pipe(wake) != 0) {
            XCloseDisplay(display);
            throw ShortcutError("global shortcuts: pipe failed");
        }
        // A held key repeats its presses but sends its release once.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display, True, &supported);
        // Started last, since run() uses the display and the pipe at once.
        thread = std::thread([this] { run(); });
    }

    ~Grabber() {
        // The grabs are released on the X thread, and run() returns after this batch. The display
        // and the pipe may be closed only once join() has returned.
        run_on_thread([this] {
            for (auto& [text, grab] : grabs) ungrab(grab);
            grabs.clear();
            stopping = true;
        });
        thread.join();
        XCloseDisplay(display);
        close(wake[0]);
        close(wake[1]);
    }

    // Runs `job` on the X thread and waits for it; its exception comes back.
    template <typename Fn>
    auto run_on_thread(Fn job) -> decltype(job()) {
        std::packaged_task<decltype(job())()> task(std::move(job));
        auto result = task.get_future();
        {
            std::lock_guard lock(jobs_mutex);
            // The job refers to the local task, so this function must stay until it has run; get()
            // holds it here. Called from the X thread itself, it would wait forever.
            jobs.emplace_back([&task] { task(); });
        }
        const char byte = 1;
        // Written after the job is queued, so that the woken thread finds it.
        if (write(wake[1], &byte, 1) != 1) kLog.warn("wake-up write failed");
        return result.get();
    }

    void grab_key(const Grab& grab) {
        const Window root = DefaultRootWindow(display);
        for (auto lock : kLockMasks)
            XGrabKey(display, grab.keycode, grab.modifiers | lock, root, True, GrabModeAsync, GrabModeAsync);
    }

    void ungrab(const Grab& grab) {
        const Window root = DefaultRootWindow(display);
        for (auto lock : kLockMasks) XUngrabKey(display, grab.keycode, grab.modifiers | lock, root);
        XSync(display, False);
    }

    // All or nothing: each text is parsed and given a keycode before the first grab, so a bad one
    // throws with nothing changed, and a refused grab undoes those made in this call. Texts
    // already in `grabs` are skipped.
    void register_all(const std::vector<std::string>& shortcuts) {
        std::vector<std::pair<std::string, Grab>> wanted;
        for (const auto& text : shortcuts) {
            if (grabs.count(text)) continue;
            const auto accelerator = parse_accelerator(text);
            const KeyCode keycode = XKeysymToKeycode(display, accelerator.keysym);
            if (keycode == 0) throw ShortcutError(fmt::format("no key of this keyboard makes {}", text));
            wanted.push_back({text, Grab{keycode, accelerator.modifiers, false}});
        }
        std::vector<std::pair<std::string, Grab>> done;
        for (const auto& [text, grab] : wanted) {
            g_grab_refused = false;
            auto* previous = XSetErrorHandler(record_grab_error);
            grab_key(grab);
            // XGrabKey only queues its request. The sync brings a refusal back while our handler
            // is still installed; otherwise the flag would be tested too early.
            XSync(display, False);
            XSetErrorHandler(previous);
            if (g_grab_refused) {
                // Some of the four lock combinations may have been granted before one was refused.
                ungrab(grab);
                for (const auto& [done_text, done_grab] : done) ungrab(done_grab);
                throw ShortcutError(fmt::format("shortcut {} is held by another program", text));
            }
            done.emplace_back(text, grab);
        }
        for (auto& [text, grab] : done) grabs[text] = grab;
    }

    void unregister_all(const std::vector<std::string>& shortcuts) {
        for (const auto& text : shortcuts) {
            auto found = grabs.find(text);
            if (found == grabs.end()) continue;
            ungrab(found->second);
            grabs.erase(found);
        }
    }

    void publish(const std::string& text, const char* state) {
        events.emit(kShortcutEvent, json{{"shortcut", text}, {"state", state}});
    }

    void handle(const XEvent& event) {
        if (event.type == KeyPress) {
            const auto modifiers = event.xkey.state & ~kIgnoredMasks;
            for (auto& [text, grab] : grabs) {
                // The `pressed` flag drops the repeats of a held key, so one hold publishes
                // "Pressed" once.
                if (grab.keycode != event.xkey.keycode || grab.modifiers != modifiers || grab.pressed) continue;
                grab.pressed = true;
                publish(text, "Pressed");
            }
        } else if (event.type == KeyRelease) {
            // The modifiers may be let go first: the key alone ends the press.
            for (auto& [text, grab] : grabs) {
                if (grab.keycode != event.xkey.keycode || !grab.pressed) continue;
                grab.pressed = false;
                publish(text, "Released");
            }
        }
    }

    void run() {
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake[0], POLLIN, 0}};
        while (true) {
            // Xlib may already have read events into its own queue, where poll() on the socket
            // would not show them, so the queue is emptied before sleeping.
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                handle(event);
            }
            std::deque<std::function<void()>> batch;
            {
                std::lock_guard lock(jobs_mutex);
                batch.swap(jobs);
            }
            for (auto& job : batch) job();
            if (stopping) return;
            // A job's XSync may have pulled key events into Xlib's queue, so it is drained again
            // before the poll.
            if (!batch.empty()) continue;
            if (poll(fds, 2, -1) < 0 && errno != EINTR) {
                kLog.warn("poll failed: {}", errno);
                return;
            }
            if (fds[1].revents & POLLIN) {
                char bytes[64];
                (void)read(wake[0], bytes, sizeof bytes);
            }
        }
    }
};

GlobalShortcuts::GlobalShortcuts(EventBus& events) : events_(events) {}

GlobalShortcuts::~GlobalShortcuts() = default;

// Callers hold mutex_. If the construction throws, for want of a display for example, grabber_
// stays empty and the next registration tries again.
GlobalShortcuts::Grabber& GlobalShortcuts::grabber() {
    if (!grabber_) grabber_ = std::make_unique<Grabber>(events_);
    return *grabber_;
}

void GlobalShortcuts::register_all(const std::vector<std::string>& shortcuts) {
    std::lock_guard lock(mutex_);
    auto& g = grabber();
    g.run_on_thread([&] { g.register_all(shortcuts); });
}

void GlobalShortcuts::unregister_all(const std::vector<std::string>& shortcuts) {
    std::lock_guard lock(mutex_);
    if (!grabber_) return;
    grabber_->run_on_thread([&] { grabber_->unregister_all(shortcuts); });
}

void GlobalShortcuts::clear() {
    std::lock_guard lock(mutex_);
    if (!grabber_) return;
    grabber_->run_on_thread([&] {
        for (auto& [text, grab] : grabber_->grabs) grabber_->ungrab(grab);
        grabber_->grabs.clear();
    });
}

// Releases the grabs and joins the thread through ~Grabber. A later register_all starts a new one.
void GlobalShortcuts::shutdown() {
    std::lock_guard lock(mutex_);
    grabber_.reset();
}

// Looks up the exact text given to register_all: after "Ctrl+A", asking for "ctrl+a" answers
// false.
bool GlobalShortcuts::is_registered(const std::string& shortcut) {
    std::lock_guard lock(mutex_);
    if (!grabber_) return false;
    return grabber_->run_on_thread([&] { return grabber_->grabs.count(shortcut) > 0; });
}

}  // namespace qzn
