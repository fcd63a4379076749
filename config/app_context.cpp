#include "config/app_context.hpp"

#include <array>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

namespace qzn::config {
namespace {

std::string setting(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

}  // namespace

std::string content_security_policy() {
    // The real-time server and the embed hosts are deployment settings.
    // WebAssembly may be compiled (the webcam background remover's model
    // runtime, served with the page); scripts still come from the page only. The
    // web map of a Minecraft server hosted on this machine (Dynmap, BlueMap)
    // is served on loopback and shown in a sandboxed frame; the project
    // editor's preview is served by the client itself.
    const std::string realtime = setting("QZN_REALTIME_HOST", "rt.qu3nzo.app");
    const std::string frames = setting("QZN_FRAME_HOSTS",
                                       "https://www.youtube-nocookie.com https://www.youtube.com "
                                       "https://player.twitch.tv https://medal.tv http://localhost:* "
                                       "http://127.0.0.1:*");
    return fmt::format(
        "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
        "style-src 'self' 'unsafe-inline'; "
        "img-src 'self' data: blob: https: http://asset.localhost https://asset.localhost; "
        "media-src 'self' blob: https: http://{0}:3000 http://asset.localhost https://asset.localhost; "
        "connect-src 'self' https: wss: ws://{0}:3000 http://{0}:3000 ipc: http://ipc.localhost; "
        "font-src 'self' data:; frame-src 'self' {1}",
        realtime, frames);
}

std::string updater_endpoint() {
    return setting("QZN_UPDATE_ENDPOINT", "https://dl.qu3nzo.app/fastdl/quenzo/updates/latest.json");
}

std::string updater_public_key() {
    return setting("QZN_UPDATE_PUBKEY", "");
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
    // Compares major.minor.patch numerically; a leading "v" and any
    // pre-release or build suffix are ignored.
    auto parts = [](std::string_view v) {
        if (!v.empty() && (v[0] == 'v' || v[0] == 'V')) v.remove_prefix(1);
        std::array<long, 3> out{0, 0, 0};
        for (std::size_t i = 0; i < out.size() && !v.empty(); ++i) {
            std::size_t n = 0;
            while (n < v.size() && v[n] >= '0' && v[n] <= '9') ++n;
            out[i] = n ? std::stol(std::string(v.substr(0, n))) : 0;
            v.remove_prefix(n);
            if (v.empty() || v[0] != '.') break;
            v.remove_prefix(1);
        }
        return out;
    };
    return parts(candidate) > parts(current);
}

}  // namespace qzn::config
