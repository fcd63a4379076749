#include "config/app_context.hpp"

#include <cstdlib>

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
    const std::string realtime = setting("QZN_REALTIME_HOST", "rt.qu3nzo.app");
    const std::string frames = setting("QZN_FRAME_HOSTS",
                                       "https://www.youtube-nocookie.com https://www.youtube.com "
                                       "https://player.twitch.tv https://medal.tv");
    return fmt::format(
        "default-src 'self'; script-src 'self'; worker-src 'self' blob:; style-src 'self' 'unsafe-inline'; "
        "img-src 'self' data: blob: https: http://asset.localhost https://asset.localhost; "
        "media-src 'self' blob: http://asset.localhost https://asset.localhost; "
        "connect-src 'self' https: wss: ws://{0}:3000 http://{0}:3000 ipc: http://ipc.localhost; "
        "font-src 'self' data:; frame-src {1}",
        realtime, frames);
}

}  // namespace qzn::config
