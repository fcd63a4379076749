#include "core/settings.hpp"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/build_settings.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

// A present, valid UTF-8 and not blank value, trimmed.
std::optional<std::string> env_text(const char* name) {
    const char* raw = std::getenv(name);
    if (!raw) return std::nullopt;
    const std::string_view value(raw);
    if (!is_valid_utf8(value)) return std::nullopt;
    const auto trimmed = trim_ws(value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::string env_or(const char* name, std::string_view fallback) {
    return env_text(name).value_or(std::string(fallback));
}

// The built-in phishing hosts, used when QZN_PHISHING_BLOCKLIST is unset.
constexpr std::string_view kDefaultPhishingBlocklist =
    "steamcommunlty.ru,free-nitro-gift.com,discord-giveaway.io,steam-tradeoffer.co,csgo-skins-drop.net";

// Comma-separated entries, trimmed and lower-cased, blanks dropped.
std::vector<std::string> split_list(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const auto entry = trim_ws(text.substr(0, comma));
        if (!entry.empty()) out.push_back(to_lower_unicode(entry));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

}  // namespace

Settings Settings::from_environment() {
    Settings s;
    s.db_url = env_or("QZN_DB_URL", build::kDefaultDbUrl);
    if (auto v = env_text("QZN_OWNER_EMAIL")) {
        s.owner_email = to_lower_unicode(*v);
    } else {
        s.owner_email = build::kDefaultOwnerEmail;
    }
    // The pre-production path is taken as given: an empty value is the
    // administrator saying "none", which differs from no value at all.
    if (const char* raw = std::getenv("QZN_PREPROD_BIN")) {
        s.preprod_bin = raw;
        s.preprod_bin_set = true;
    }
    s.pwned_range_url = env_or("QZN_PWNED_RANGE_URL", build::kPwnedRangeUrl);
    s.public_ip_url = env_or("QZN_PUBLIC_IP_URL", build::kPublicIpUrl);
    s.js_challenge_salt = env_or("QZN_JS_CHALLENGE_SALT", build::kJsChallengeSalt);
    s.credential_service = env_or("QZN_CREDENTIAL_SERVICE", "com.quenzo.desktop");
    s.openai_api_host = env_or("QZN_OPENAI_API_HOST", "api.openai.com");
    s.groq_api_host = env_or("QZN_GROQ_API_HOST", "api.groq.com");
    s.geocoding_url = env_or("QZN_GEOCODING_URL", "https://geocoding-api.open-meteo.com");
    s.forecast_url = env_or("QZN_FORECAST_URL", "https://api.open-meteo.com");
    s.imagery_url = env_or("QZN_IMAGERY_URL", "https://gibs.earthdata.nasa.gov");
    s.phishing_blocklist = split_list(env_or("QZN_PHISHING_BLOCKLIST", kDefaultPhishingBlocklist));
    return s;
}

}  // namespace qzn
