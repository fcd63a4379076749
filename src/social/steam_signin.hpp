#pragma once
// Linking the user's Steam account through a Steam OpenID 2.0 sign-in in the
// browser: a loopback listener takes the browser's return, the answer is
// verified with Steam, and the SteamID64 lands in `user_social_links` and on
// the profile.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/module.hpp"

namespace boost::asio {
class io_context;
}

namespace qzn {

struct Runtime;
class BrowserReturnWait;

// How long one sign-in waits for the browser's return (tests shorten it).
struct SteamSigninTimings {
    std::chrono::milliseconds wait{std::chrono::seconds(180)};
};

// The browser waits of the sign-ins: one event loop of their own (a thread
// started with the first sign-in) runs every loopback listener, so a wait
// of up to three minutes holds no command worker. One wait at a time: a new
// sign-in ends the one still waiting ("tache loopback: remplacee par une
// nouvelle connexion Steam").
class SteamSigninWaits {
public:
    SteamSigninWaits();
    ~SteamSigninWaits();
    SteamSigninWaits(const SteamSigninWaits&) = delete;
    SteamSigninWaits& operator=(const SteamSigninWaits&) = delete;

    // The loop the listeners are made on.
    boost::asio::io_context& loop();
    // Starts `wait` on the loop, ending the one it replaces.
    void replace(std::shared_ptr<BrowserReturnWait> wait);
    // Ends the waiting sign-in ("tache loopback: arret du client") and stops
    // the loop; later sign-ins end at once the same way.
    void shutdown();

private:
    struct Loop;
    std::mutex mutex_;
    bool stopped_ = false;
    std::unique_ptr<Loop> loop_;
};

// Stops the waits before the command workers go (the back end's shutdown).
void stop_steam_signin_waits(Runtime& runtime);

// The text of the first `<tag>` element, trimmed, its CDATA wrapper removed;
// nothing when absent or empty. No entity is decoded.
std::optional<std::string> xml_tag_text(std::string_view document, std::string_view tag);

// An application/x-www-form-urlencoded query as (name, value) pairs, in
// order, percent escapes and plus signs decoded.
std::vector<std::pair<std::string, std::string>> decode_form_query(std::string_view query);

const ModuleDescriptor& steam_signin_module();

}  // namespace qzn
