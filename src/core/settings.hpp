#pragma once
// The installation's settings, read once from the environment (with the
// build defaults) into one value the runtime holds. Commands read them from
// their context, so tests can run isolated instances with settings of their
// own.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qzn {

struct Settings {
    std::string db_url;              // QZN_DB_URL trimmed, else the build default
    std::string owner_email;         // QZN_OWNER_EMAIL trimmed and lower-cased, else the build default
    std::string preprod_bin;         // QZN_PREPROD_BIN as given; empty when unset
    bool preprod_bin_set = false;    // whether QZN_PREPROD_BIN is present at all
    std::string pwned_range_url;     // QZN_PWNED_RANGE_URL
    std::string public_ip_url;       // QZN_PUBLIC_IP_URL
    std::string js_challenge_salt;   // QZN_JS_CHALLENGE_SALT
    std::string credential_service;  // QZN_CREDENTIAL_SERVICE, else "com.quenzo.desktop"
    std::string openai_api_host;     // QZN_OPENAI_API_HOST, else "api.openai.com"
    std::string groq_api_host;       // QZN_GROQ_API_HOST, else "api.groq.com"
    // The AI providers' API hosts (read like the speech hosts below) and the
    // local model server's address.
    std::string mistral_api_host;    // QZN_MISTRAL_API_HOST, else "api.mistral.ai"
    std::string kimi_api_host;       // QZN_KIMI_API_HOST, else "api.moonshot.ai"
    std::string qwen_api_host;       // QZN_QWEN_API_HOST, else "dashscope-intl.aliyuncs.com"
    std::string venice_api_host;     // QZN_VENICE_API_HOST, else "api.venice.ai"
    std::string anthropic_api_host;  // QZN_ANTHROPIC_API_HOST, else "api.anthropic.com"
    std::string gemini_api_host;     // QZN_GEMINI_API_HOST, else "generativelanguage.googleapis.com"
    std::string stability_api_host;  // QZN_STABILITY_API_HOST, else "api.stability.ai"
    std::string recraft_api_host;    // QZN_RECRAFT_API_HOST, else "external.api.recraft.ai"
    std::string kling_api_host;      // QZN_KLING_API_HOST, else "api.klingai.com"
    std::string seedance_api_host;   // QZN_SEEDANCE_API_HOST, else "ark.ap-southeast.bytepluses.com"
    std::string ollama_url;          // QZN_OLLAMA_URL, else "http://127.0.0.1:11434"
    // Speech services. A host alone is reached over HTTPS; a value with its
    // scheme ("http://127.0.0.1:9000") is taken as the base address as is
    // (the AI API hosts above read the same way).
    std::string google_speech_host;     // QZN_GOOGLE_SPEECH_HOST, else "speech.googleapis.com"
    std::string local_speech_url;       // QZN_LOCAL_SPEECH_URL, else "http://127.0.0.1:8080"
    std::string model_hub_host;         // QZN_MODEL_HUB_HOST, else "huggingface.co"
    std::string whisper_model_account;  // QZN_WHISPER_MODEL_ACCOUNT, else "ggerganov"
    // Public map services of the globe views (scheme and host, no path).
    std::string geocoding_url;  // QZN_GEOCODING_URL, else the Open-Meteo geocoding host
    std::string forecast_url;   // QZN_FORECAST_URL, else the Open-Meteo forecast host
    std::string imagery_url;    // QZN_IMAGERY_URL, else NASA's GIBS host
    // Where a user without the encoder package can fetch a build by hand.
    std::string ffmpeg_builds_page;  // QZN_FFMPEG_BUILDS_PAGE, else FFmpeg's download page
    // Link hosts refused in posts (lower-case fragments matched inside the
    // host): QZN_PHISHING_BLOCKLIST, comma-separated, else the built-in five.
    std::vector<std::string> phishing_blocklist;
    // The layout of the posts' search index this client writes and reads:
    // QZN_SEARCH_POSTS_LAYOUT=1 or 2 makes it behave as a client of an
    // earlier release (1: the posts' pieces in `search_grams` only; 2: in
    // their own table, never folded), for the tests and the benches of
    // releases side by side on one database; else the current one.
    int search_posts_layout = 3;
    // How often a running client tells the database it runs
    // (QZN_RELEASE_HEARTBEAT_SECONDS, else 300), and how long after its last
    // word it still counts as running (QZN_RELEASE_WINDOW_SECONDS, else
    // 1200, at least twice the heartbeat).
    std::chrono::seconds release_heartbeat{300};
    std::chrono::seconds release_window{1200};
    // The rows of a table one list of a search reads past the index while
    // the index walks that table's older rows, or for a text the posts'
    // lists cannot narrow (QZN_SEARCH_SCAN_ROWS, else 10,000): a list cut
    // by it says so.
    std::int64_t search_scan_rows = 10'000;

    // Every setting from the environment, with the build defaults.
    static Settings from_environment();
};

}  // namespace qzn
