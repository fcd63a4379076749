/*
 * Builds the program's settings objects from environment variables, with a fallback for what is
 * unset. Nearly every value passes through `env_or`, which treats a blank or badly encoded
 * variable as missing, so a bad override quietly gives the fallback instead of an error. Numbers
 * are also checked against a range, and one outside it leaves the member at the default its struct
 * gives it. Each `from_environment` call reads the variables afresh and returns an independent
 * object, so a later change of the environment does not reach objects already built.
 */
#include "core/settings.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/account_settings.hpp"
#include "core/build_settings.hpp"
#include "core/network_settings.hpp"
#include "core/text.hpp"
#include "core/vpn_settings.hpp"

namespace qzn {

namespace {

// A present, valid UTF-8 and not blank value, trimmed.
std::optional<std::string> env_text(const char* name) {
    // The three ways to have no value (unset, invalid UTF-8, only white space) give the same empty
    // answer, so callers cannot tell them apart. The text is copied into a string because the
    // pointer belongs to the environment, which a later change may overwrite.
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
    // The text is consumed from the left, one entry per turn. "A.com, ,b.org" gives "a.com" and
    // "b.org"; without a comma left, `substr` takes the whole rest and the loop ends. A trailing
    // comma leaves an empty rest and adds no entry.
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
        // Normalised before and after lower-casing, since lower-casing can leave text that is no
        // longer in NFC. The built-in address below gets none of this and is used as written.
        s.owner_email = to_nfc(to_lower_unicode(to_nfc(trim_ws(*v))));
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
    // The `_host` values are bare host names, while the `_url` ones carry their scheme and
    // sometimes a port; an override has to keep the same form as the default it replaces.
    s.openai_api_host = env_or("QZN_OPENAI_API_HOST", "api.openai.com");
    s.groq_api_host = env_or("QZN_GROQ_API_HOST", "api.groq.com");
    s.mistral_api_host = env_or("QZN_MISTRAL_API_HOST", "api.mistral.ai");
    s.kimi_api_host = env_or("QZN_KIMI_API_HOST", "api.moonshot.ai");
    s.qwen_api_host = env_or("QZN_QWEN_API_HOST", "dashscope-intl.aliyuncs.com");
    s.venice_api_host = env_or("QZN_VENICE_API_HOST", "api.venice.ai");
    s.anthropic_api_host = env_or("QZN_ANTHROPIC_API_HOST", "api.anthropic.com");
    s.gemini_api_host = env_or("QZN_GEMINI_API_HOST", "generativelanguage.googleapis.com");
    s.stability_api_host = env_or("QZN_STABILITY_API_HOST", "api.stability.ai");
    s.recraft_api_host = env_or("QZN_RECRAFT_API_HOST", "external.api.recraft.ai");
    s.kling_api_host = env_or("QZN_KLING_API_HOST", "api.klingai.com");
    s.seedance_api_host = env_or("QZN_SEEDANCE_API_HOST", "ark.ap-southeast.bytepluses.com");
    s.ollama_url = env_or("QZN_OLLAMA_URL", "http://127.0.0.1:11434");
    s.google_speech_host = env_or("QZN_GOOGLE_SPEECH_HOST", "speech.googleapis.com");
    s.local_speech_url = env_or("QZN_LOCAL_SPEECH_URL", "http://127.0.0.1:8080");
    s.model_hub_host = env_or("QZN_MODEL_HUB_HOST", "huggingface.co");
    s.whisper_model_account = env_or("QZN_WHISPER_MODEL_ACCOUNT", "ggerganov");
    s.geocoding_url = env_or("QZN_GEOCODING_URL", "https://geocoding-api.open-meteo.com");
    s.forecast_url = env_or("QZN_FORECAST_URL", "https://api.open-meteo.com");
    s.imagery_url = env_or("QZN_IMAGERY_URL", "https://gibs.earthdata.nasa.gov");
    s.ffmpeg_builds_page = env_or("QZN_FFMPEG_BUILDS_PAGE", "https://ffmpeg.org/download.html");
    // A blank variable still gives the built-in list. A lone "," counts as a value but holds no
    // entry, so it gives an empty list.
    s.phishing_blocklist = split_list(env_or("QZN_PHISHING_BLOCKLIST", kDefaultPhishingBlocklist));
    // Compared as trimmed text, so " 2 " selects 2, while "02" or "3" leaves the default layout.
    if (const auto layout = env_or("QZN_SEARCH_POSTS_LAYOUT", ""); layout == "1" || layout == "2")
        s.search_posts_layout = layout == "1" ? 1 : 2;
    // Accepts 1 second to one day; 0, a negative number or 86401 leaves the default heartbeat.
    if (auto v = parse_decimal_i64(env_or("QZN_RELEASE_HEARTBEAT_SECONDS", "")); v && *v > 0 && *v <= 86'400)
        s.release_heartbeat = std::chrono::seconds(*v);
    if (auto v = parse_decimal_i64(env_or("QZN_RELEASE_WINDOW_SECONDS", "")); v && *v > 0 && *v <= 7 * 86'400)
        s.release_window = std::chrono::seconds(*v);
    // Must come after both values are read, since either may have been overridden. The window
    // never ends up shorter than two heartbeats: a heartbeat of 3600 with a window of 600 gives
    // 7200. The longest heartbeat, one day, raises it to at least two days, still within the seven
    // allowed above.
    s.release_window = std::max(s.release_window, 2 * s.release_heartbeat);
    if (auto v = parse_decimal_i64(env_or("QZN_SEARCH_SCAN_ROWS", "")); v && *v > 0 && *v <= 10'000'000)
        s.search_scan_rows = *v;
    return s;
}

NetworkSettings NetworkSettings::from_environment() {
    NetworkSettings s;
    s.media_host = env_or("QZN_MEDIA_HOST", build::kDefaultMediaHost);
    // A port outside 1 to 65535, such as 70000, or text that is no number leaves the struct's own
    // port, not the "22" given here, which serves only when the variable is missing or blank.
    if (auto port = parse_decimal_i64(env_or("QZN_MEDIA_PORT", "22")); port && *port > 0 && *port < 65536) {
        s.media_port = static_cast<int>(*port);
    }
    // Trailing slashes are cut from both values below: "/srv/media//" becomes "/srv/media". A web
    // root of "/" keeps its one slash, since it names the file system's root, while a public base
    // made only of slashes ends up empty.
    s.media_web_root = env_or("QZN_MEDIA_WEB_ROOT", "");
    s.media_public_base = env_or("QZN_MEDIA_PUBLIC_BASE", "");
    while (s.media_web_root.size() > 1 && s.media_web_root.back() == '/') s.media_web_root.pop_back();
    while (!s.media_public_base.empty() && s.media_public_base.back() == '/') s.media_public_base.pop_back();
    s.ssh_known_hosts = env_or("QZN_SSH_KNOWN_HOSTS", "");
    s.preview_host_map = env_or("QZN_PREVIEW_HOST_MAP", "");
    return s;
}

VpnSettings VpnSettings::from_environment() {
    VpnSettings s;
    // The port is appended here, so QZN_VPN_HOST has to name a host without one. Only the host and
    // the public key can be overridden; the identifier and labels are fixed.
    s.servers.push_back(VpnServer{"qu3nzo-eu-paris-01", "Qu3nzo Paris", "EU-West / Paris",
                                  env_or("QZN_VPN_HOST", build::kDefaultVpnHost) + ":51820",
                                  env_or("QZN_VPN_SERVER_PUBLIC_KEY", build::kDefaultVpnServerPublicKey), 35});
    s.wireguard_install_url = env_or("QZN_WIREGUARD_INSTALL_URL", build::kWireguardInstallUrl);
    return s;
}

AccountSettings AccountSettings::from_environment() {
    AccountSettings s;
    s.steam_community_url = env_or("QZN_STEAM_COMMUNITY_URL", "https://steamcommunity.com");
    s.epic_auth_url = env_or("QZN_EPIC_AUTH_URL", "https://www.epicgames.com");
    s.battlenet_auth_url = env_or("QZN_BATTLENET_AUTH_URL", "https://oauth.battle.net");
    s.riot_auth_url = env_or("QZN_RIOT_AUTH_URL", "https://auth.riotgames.com");
    s.xbox_auth_url = env_or("QZN_XBOX_AUTH_URL", "https://login.live.com");
    s.ea_auth_url = env_or("QZN_EA_AUTH_URL", "https://accounts.ea.com");
    s.browser_command = env_or("QZN_BROWSER", "xdg-open");
    // The `.invalid` top-level domain is reserved and never resolves, so no mail can reach an
    // address under the default.
    s.deleted_email_domain = env_or("QZN_DELETED_EMAIL_DOMAIN", "deleted.qu3nzo.invalid");
    // The root includes its version path, whereas the web domain below is a bare name without a
    // scheme.
    s.medal_api_root = env_or("QZN_MEDAL_API_ROOT", "https://developers.medal.tv/v1");
    s.medal_web_domain = env_or("QZN_MEDAL_WEB_DOMAIN", "medal.tv");
    s.medal_key_prefix = env_or("QZN_MEDAL_KEY_PREFIX", "pub_");
    return s;
}

}  // namespace qzn
