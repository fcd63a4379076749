#pragma once
// What the native window layer offers the commands: window operations,
// dialogs and desktop notifications, run on the window's own thread. The
// window layer registers itself as a process-wide state when it starts; a
// client without a display has none, and these commands then fail.
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace qzn {

class DesktopHost {
public:
    virtual ~DesktopHost() = default;

    // One window operation ("minimize", "toggle_maximize", "is_maximized",
    // ...) on the window with that label; answers its JSON result.
    virtual json window_command(std::string_view window, std::string_view command, const json& args) = 0;
    // A file dialog ("open", "save") or a message box ("message"); answers
    // the chosen path(s) or null when the user cancelled.
    virtual json dialog(std::string_view kind, const json& options) = 0;
    virtual void notify(const std::string& title, const std::string& body) = 0;
    // Relabels one item of the tray menu ("open", "status", "mute_mic",
    // "quit") so that the menu speaks the page's language and shows its
    // state; fails on an unknown item. Without a tray it changes nothing.
    virtual void set_tray_text(std::string_view item, const std::string& text) = 0;
};

inline constexpr const char* kNoDisplay = "Fenêtre indisponible : le client tourne sans affichage.";

}  // namespace qzn
