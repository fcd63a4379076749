#pragma once
// What a private X server shows of synthesised input: a window over the
// whole screen that has the keyboard focus and hears every key and button,
// the pointer's position and the keys held down (XQueryPointer,
// XQueryKeymap). For tests run under their own Xvfb (support/xvfb.hpp).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/xvfb.hpp"

namespace qzn::test {

class XProbe {
public:
    explicit XProbe(const std::string& display_name) {
        display_ = XOpenDisplay(display_name.c_str());
        if (!display_) throw std::runtime_error("cannot open " + display_name);
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, DisplayWidth(display_, screen),
                                      DisplayHeight(display_, screen), 0, 0, 0);
        XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask);
        XMapRaised(display_, window_);
        XSync(display_, False);
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
        drain();
    }
    ~XProbe() { XCloseDisplay(display_); }
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    Display* display() const { return display_; }

    std::pair<int, int> pointer() {
        Window root, child;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &wx, &wy, &mask);
        return {x, y};
    }
    // The pointer buttons held down (Button1Mask...).
    unsigned buttons_held() {
        Window root, child;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &wx, &wy, &mask);
        return mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
    }
    // The names of the keys held down, as the server's keymap says.
    std::vector<std::string> keys_down() {
        char keys[32] = {};
        XQueryKeymap(display_, keys);
        std::vector<std::string> out;
        for (int code = 0; code < 256; ++code) {
            if (!(keys[code / 8] & (1 << (code % 8)))) continue;
            const KeySym sym = first_keysym(static_cast<KeyCode>(code));
            const char* name = XKeysymToString(sym);
            out.push_back(name ? name : std::to_string(code));
        }
        return out;
    }
    // The key and button events the window heard since the last call:
    // "+a" / "-a" for a key (its keysym without modifiers), "+b4" / "-b4"
    // for a button.
    std::vector<std::string> heard() {
        XSync(display_, False);
        std::vector<std::string> out;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == KeyPress || event.type == KeyRelease) {
                const KeySym sym = XLookupKeysym(&event.xkey, 0);
                const char* name = XKeysymToString(sym);
                out.push_back((event.type == KeyPress ? "+" : "-") + std::string(name ? name : "?"));
            } else if (event.type == ButtonPress || event.type == ButtonRelease) {
                out.push_back((event.type == ButtonPress ? "+b" : "-b") + std::to_string(event.xbutton.button));
            }
        }
        return out;
    }
    void drain() { (void)heard(); }

private:
    KeySym first_keysym(KeyCode code) {
        int per_code = 0;
        KeySym* syms = XGetKeyboardMapping(display_, code, 1, &per_code);
        const KeySym sym = syms && per_code > 0 ? syms[0] : NoSymbol;
        if (syms) XFree(syms);
        return sym;
    }

    Display* display_ = nullptr;
    Window window_ = 0;
};

// A private X server of the given size for one test, named in DISPLAY while
// it runs (the previous DISPLAY comes back at the end).
class PrivateDisplay {
public:
    explicit PrivateDisplay(const std::string& screen = "1920x1080x24") {
        const char* previous = std::getenv("DISPLAY");
        had_previous_ = previous != nullptr;
        if (previous) previous_ = previous;
        auto [pid, number] = start_xvfb(screen);
        pid_ = pid;
        name_ = ":" + number;
        if (pid_ > 0 && !number.empty()) ::setenv("DISPLAY", name_.c_str(), 1);
    }
    ~PrivateDisplay() {
        stop_xvfb(pid_);
        if (had_previous_) {
            ::setenv("DISPLAY", previous_.c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool started() const { return pid_ > 0 && name_.size() > 1; }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string previous_;
    bool had_previous_ = false;
};

}  // namespace qzn::test
