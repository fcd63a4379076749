#pragma once
// The application context: identity, the main window and the web view's
// security policy. Deployment hosts are settings with their defaults here.
#include <string>
#include <string_view>
#include <vector>

namespace qzn::config {

inline constexpr std::string_view kProductName = "Qu3nzo";
inline constexpr std::string_view kIdentifier = "com.quenzo.app";
inline constexpr std::string_view kDescription = "Qu3nzo - Plateforme sociale gaming tout-en-un";
inline constexpr std::string_view kVersion = "1.0.33";
inline constexpr std::string_view kAuthors = "Dravelk";

// A window of the application, as the window layer creates it.
struct WindowConfig {
    std::string_view label;
    std::string_view title;
    int width;
    int height;
    int min_width;   // 0: no minimum
    int min_height;  // 0: no minimum
    bool decorations;
    bool resizable;
    bool always_on_top;
    bool skip_taskbar;
    bool focus;
    // Position of the top-left corner; centred when negative.
    int x = -1;
    int y = -1;
};

// The main window: undecorated (the page draws its own title bar with a drag
// region and its buttons), centred, 1280 x 800, at least 1024 x 600.
inline constexpr WindowConfig kMainWindowConfig{"main", "Qu3nzo", 1280,  800,   1024, 600,
                                                false,  true,     false, false, true};
// The voice overlay that the page opens at run time.
inline constexpr WindowConfig kVoiceOverlayConfig{"voice-overlay", "Qu3nzo Voice", 230,  220,   0,  0, false,
                                                  false,           true,           true, false, 20, 20};

// Media plays in the page without a prior user gesture.
inline constexpr bool kAutoplayWithoutGesture = true;
// The page's zoom is the page's own setting (interface zoom).
inline constexpr bool kZoomHotkeys = false;

// The release description that the updater reads, and the public key its
// releases are signed with (deployment settings).
std::string updater_endpoint();
std::string updater_public_key();
// True when `candidate` is a later semantic version than `current`.
bool is_newer_version(std::string_view candidate, std::string_view current);

// The origins the page's live services reach (the signalling socket, the
// media server, the managed services), by directive: the front end's build
// names them beside the page, so the policy follows the addresses it uses.
struct LiveOrigins {
    std::vector<std::string> connect;
    std::vector<std::string> media;
    std::vector<std::string> img;
};

// True for a plain origin that may stand in a policy: "scheme://host" or
// "scheme://host:port" with an http, https, ws or wss scheme, nothing more.
bool is_policy_origin(std::string_view origin);

// The content-security policy of the page, without the script hashes that
// the asset table adds when the page is served; `live` adds the build's
// live-service origins (any that is not a plain origin is left out).
std::string content_security_policy(const LiveOrigins& live = {});

}  // namespace qzn::config
