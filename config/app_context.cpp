#include "config/app_context.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

namespace qzn::config {
namespace {

std::string setting(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// " origin origin…" of the plain origins of `list`, each once.
std::string joined_origins(const std::vector<std::string>& list) {
    std::string out;
    std::vector<std::string_view> seen;
    for (const auto& origin : list) {
        if (!is_policy_origin(origin) || std::find(seen.begin(), seen.end(), origin) != seen.end()) continue;
        seen.push_back(origin);
        out += ' ';
        out += origin;
    }
    return out;
}

}  // namespace

bool is_policy_origin(std::string_view origin) {
    std::string_view rest;
    for (std::string_view scheme : {"http://", "https://", "ws://", "wss://"}) {
        if (origin.substr(0, scheme.size()) == scheme) {
            rest = origin.substr(scheme.size());
            break;
        }
    }
    if (rest.empty()) return false;
    // A host name, an IPv4 address or a bracketed IPv6 one, then an optional
    // port: no path, no space, nothing that would end the directive.
    std::size_t i = 0;
    if (rest[0] == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        for (char c : rest.substr(1, close - 1))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        i = close + 1;
    } else {
        while (i < rest.size() &&
               (std::isalnum(static_cast<unsigned char>(rest[i])) || rest[i] == '-' || rest[i] == '.'))
            ++i;
        if (i == 0) return false;
    }
    if (i == rest.size()) return true;
    if (rest[i] != ':' || i + 1 == rest.size() || rest.size() - i - 1 > 5) return false;
    long port = 0;
    for (char c : rest.substr(i + 1)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return false;
    return true;
}

std::string content_security_policy(const LiveOrigins& live) {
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
        "img-src 'self' data: blob: https: http://asset.localhost https://asset.localhost{2}; "
        "media-src 'self' blob: https: http://{0}:3000 http://asset.localhost https://asset.localhost{3}; "
        "connect-src 'self' https: wss: ws://{0}:3000 http://{0}:3000 ipc: http://ipc.localhost{4}; "
        "font-src 'self' data:; frame-src 'self' {1}",
        realtime, frames, joined_origins(live.img), joined_origins(live.media), joined_origins(live.connect));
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
