#include "command_sweep_support.hpp"

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>

#include "app/modules.hpp"
#include "app/registry.hpp"
#include "core/records.hpp"
#include "core/session.hpp"
#include "schema/bringup.hpp"
#include "support/source_paths.hpp"

namespace qzn::test {

std::optional<ArgumentAsk> read_argument_error(std::string_view text) {
    // Read by hand: the inner text may quote a value of any length.
    constexpr std::string_view kStart = "invalid args `";
    constexpr std::string_view kCommand = "` for command `";
    if (text.substr(0, kStart.size()) != kStart) return std::nullopt;
    const auto key_end = text.find(kCommand, kStart.size());
    if (key_end == std::string_view::npos) return std::nullopt;
    const auto inner = text.find("`: ", key_end + kCommand.size());
    if (inner == std::string_view::npos) return std::nullopt;
    return ArgumentAsk{std::string(text.substr(kStart.size(), key_end - kStart.size())),
                       std::string(text.substr(inner + 3))};
}

namespace {
bool ends_with_kind(std::string_view inner, std::string_view kind) {
    const std::string tail = fmt::format("expected {}", kind);
    return inner.size() >= tail.size() && inner.substr(inner.size() - tail.size()) == tail;
}
}  // namespace

std::optional<ArgKind> asked_kind(std::string_view inner) {
    if (ends_with_kind(inner, "a string")) return ArgKind::Text;
    for (auto integer : {"i32", "i64", "u16", "u32", "u64"})
        if (ends_with_kind(inner, integer)) return ArgKind::Integer;
    if (ends_with_kind(inner, "a boolean")) return ArgKind::Boolean;
    if (ends_with_kind(inner, "f64")) return ArgKind::Number;
    if (ends_with_kind(inner, "a sequence")) return ArgKind::TextList;
    if (ends_with_kind(inner, "u8")) return ArgKind::Bytes;
    if (inner.find("expected struct") != std::string_view::npos) return ArgKind::Record;
    if (ends_with_kind(inner, "a value")) return ArgKind::Text;
    return std::nullopt;
}

TimedCall call_within(Backend& backend, const std::string& name, json args, std::chrono::milliseconds budget) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    const auto started = std::chrono::steady_clock::now();
    CommandCall c{name, Payload::from_json(std::move(args)), [promise](Reply r) { promise->set_value(std::move(r)); }};
    TimedCall out;
    if (!backend.dispatcher.invoke_handler(std::move(c))) {
        out.answered = true;
        out.result = CallResult{false, false, nullptr};
        return out;
    }
    const bool ready = future.wait_for(budget) == std::future_status::ready;
    out.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (!ready) return out;
    Reply r = future.get();
    out.answered = true;
    out.result = CallResult{true, r.ok, json::parse(r.body, nullptr, false)};
    return out;
}

namespace {

// The kind a list asks for once a text list was refused element by element.
ArgKind list_kind_after(const json& current, ArgKind asked) {
    if (!current.is_array()) return asked;
    if (asked == ArgKind::Integer) return ArgKind::IntegerList;
    if (asked == ArgKind::Bytes) return ArgKind::Bytes;
    return asked;
}

void forget_path(std::vector<std::vector<std::string>>& paths, const std::vector<std::string>& path) {
    std::erase(paths, path);
}

void remember(CompletedCall& call, const std::vector<std::string>& path, ArgKind kind) {
    forget_path(call.text_paths, path);
    if (kind == ArgKind::Text) call.text_paths.push_back(path);
    std::erase_if(call.asked, [&](const ArgumentPath& known) { return known.path == path; });
    call.asked.push_back({path, kind});
}

// The field of a record whose value the inner text of a type error quotes.
std::optional<std::string> quoted_field(const json& record, std::string_view inner) {
    for (const auto& [field, value] : record.items()) {
        if (value.is_object() || value.is_array()) continue;
        if (inner.find(describe_json(value)) != std::string_view::npos) return field;
    }
    return std::nullopt;
}

}  // namespace

CompletedCall complete_arguments(Backend& backend, const std::string& command, json base, const ValueFor& value_for,
                                 std::chrono::milliseconds budget, int rounds) {
    CompletedCall out;
    out.args = std::move(base);
    for (int round = 0; round < rounds; ++round) {
        out.last = call_within(backend, command, out.args, budget);
        if (!out.last.answered || out.last.result.ok) break;
        const auto ask = read_argument_error(out.last.result.error());
        if (!ask) break;
        const std::string& key = ask->key;
        const json before = out.args;
        if (!out.args.contains(key) || out.args[key].is_null()) {
            out.args[key] = value_for(key, ArgKind::Text);
            remember(out, {key}, ArgKind::Text);
        } else if (ask->inner.rfind("missing field `", 0) == 0 && out.args[key].is_object()) {
            const auto start = std::string_view("missing field `").size();
            const auto field = ask->inner.substr(start, ask->inner.find('`', start) - start);
            out.args[key][field] = value_for(field, ArgKind::Text);
            remember(out, {key, field}, ArgKind::Text);
        } else if (const auto kind = asked_kind(ask->inner)) {
            json& current = out.args[key];
            if (current.is_object() && *kind != ArgKind::Record) {
                const auto field = quoted_field(current, ask->inner);
                if (!field) break;
                current[*field] = value_for(*field, *kind);
                remember(out, {key, *field}, *kind);
            } else {
                const auto wanted = list_kind_after(current, *kind);
                current = value_for(key, wanted);
                remember(out, {key}, wanted);
            }
        } else {
            break;
        }
        // An argument error that asks again for what was given: stop.
        if (out.args == before) break;
    }
    return out;
}

namespace {

// The fields of every interface of a TypeScript text as qu3nzo-commands
// writes it ("export interface Name {", one "  key?: type;" line a field,
// "}"), by interface name: key and type, "| null" dropped.
using Interfaces = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

Interfaces read_interfaces(const std::string& text) {
    static const std::regex field(R"re(^  ("[^"]*"|[A-Za-z0-9_$]+)\??: (.+);$)re");
    Interfaces out;
    std::istringstream lines(text);
    std::string line;
    std::vector<std::pair<std::string, std::string>>* open = nullptr;
    constexpr std::string_view kStart = "export interface ";
    while (std::getline(lines, line)) {
        if (line.rfind(kStart, 0) == 0) {
            open = &out[line.substr(kStart.size(), line.find(' ', kStart.size()) - kStart.size())];
            continue;
        }
        if (!open) continue;
        if (line == "}") {
            open = nullptr;
            continue;
        }
        std::smatch m;
        if (!std::regex_match(line, m, field)) continue;
        auto key = m[1].str();
        if (key.front() == '"') key = json::parse(key).get<std::string>();
        auto type = m[2].str();
        if (const auto null = type.find(" | null"); null != std::string::npos) type.erase(null);
        open->emplace_back(std::move(key), std::move(type));
    }
    return out;
}

void add_fields(const Interfaces& interfaces, const std::string& record, std::vector<std::string> prefix,
                std::vector<ArgumentPath>& out) {
    const auto found = interfaces.find(record);
    // A record of a record of a record is as deep as arguments go.
    if (found == interfaces.end() || prefix.size() > 3) return;
    for (const auto& [key, type] : found->second) {
        auto path = prefix;
        path.push_back(key);
        if (type == "string" || type.find('\'') != std::string::npos) {
            out.push_back({path, ArgKind::Text});
        } else if (type == "number") {
            out.push_back({path, ArgKind::Number});
        } else if (type == "string[]") {
            out.push_back({path, ArgKind::TextList});
        } else if (type == "number[]") {
            out.push_back({path, ArgKind::IntegerList});
        } else if (interfaces.count(type)) {
            add_fields(interfaces, type, path, out);
        }
    }
}

}  // namespace

std::map<std::string, std::vector<ArgumentPath>> record_arguments_by_command() {
    std::map<std::string, std::vector<ArgumentPath>> out;
    for (const ModuleDescriptor* module : all_modules()) {
        for (const auto& binding : module->commands) {
            if (!binding.fn.has_records()) continue;
            TypeScriptRecords records;
            const auto types = binding.fn.types(records);
            auto& paths = out[std::string(binding.name)];
            add_fields(read_interfaces(records.text()), types.args, {}, paths);
        }
    }
    return out;
}

json with_value_at(json args, const std::vector<std::string>& path, json value) {
    json* at = &args;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        if (!at->is_object()) *at = json::object();
        at = &(*at)[path[i]];
    }
    if (!at->is_object()) *at = json::object();
    (*at)[path.back()] = std::move(value);
    return args;
}

std::map<std::string, std::set<std::string>> text_keys_by_command() {
    namespace fs = std::filesystem;
    static const std::regex binding(R"re(\{"([a-z0-9_]+)",\s*[a-z0-9_]+\})re");
    static const std::regex text_read(R"re(\b([a-z_]+)\.(opt_)?str(_list)?\("([A-Za-z0-9_]+)")re");
    std::map<std::string, std::set<std::string>> out;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(qzn::test::source_dir()) / "src")) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        std::set<std::string> keys;
        for (std::sregex_iterator it(source.begin(), source.end(), text_read), end; it != end; ++it) {
            // Database rows are read with the same names.
            if ((*it)[1].str() == "row") continue;
            keys.insert((*it)[4].str());
        }
        for (std::sregex_iterator it(source.begin(), source.end(), binding), end; it != end; ++it) {
            const auto name = (*it)[1].str();
            if (find_command(name) >= 0) out[name].insert(keys.begin(), keys.end());
        }
    }
    return out;
}

std::set<std::string> tables_the_sources_create() {
    namespace fs = std::filesystem;
    static const std::regex create(R"re(CREATE TABLE IF NOT EXISTS `?([a-z0-9_]+)`?[ (])re");
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(qzn::test::source_dir()) / "src")) {
        if (entry.path().extension() != ".cpp" && entry.path().extension() != ".hpp") continue;
        // The local cache is a SQLite file of its own.
        if (entry.path().filename() == "local_db.cpp") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), create), end; it != end; ++it)
            out.insert((*it)[1].str());
    }
    return out;
}

std::set<std::string> schema_columns(db::Connection& conn) {
    std::set<std::string> out;
    for (const auto& row :
         conn.query("SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE()")) {
        out.insert(row.str(0) + "." + row.str(1));
    }
    return out;
}

namespace {

namespace fs = std::filesystem;

const std::map<std::string_view, std::string_view> kNotCalled = {
    {"app_quit", "asks the process to end"},
    {"steam_openid_login", "waits up to three minutes for a browser"},
    {"ollama_install", "starts the local model server, a program of the machine, and waits for it"},
};

// They end the signed-in account or its session.
constexpr std::string_view kCalledLast[] = {"gdpr_delete_account", "auth_clear_session", "admin_delete_user"};

void set_env(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
}

bool has(std::string_view key, std::string_view part) {
    return key.find(part) != std::string_view::npos;
}

}  // namespace

OfflineEnvironment::OfflineEnvironment() {
    home_ = fs::temp_directory_path() / fmt::format("qzn-sweep-{}", ::getpid());
    fs::create_directories(home_ / "bin");
    const auto opener = home_ / "bin" / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nexit 0\n";
    fs::permissions(opener, fs::perms::owner_all);
    set_env("PATH", (home_ / "bin").string() + ":" + std::getenv("PATH"));
    set_env("HOME", home_.string());
    set_env("XDG_DATA_HOME", (home_ / "data").string());
    set_env("XDG_CONFIG_HOME", (home_ / "config").string());
    set_env("XDG_CACHE_HOME", (home_ / "cache").string());
    set_env("QZN_BROWSER", "true");
    set_env("QZN_OWNER_EMAIL", kSweepEmail);
    constexpr const char* kClosed = "http://127.0.0.1:9";
    for (const char* name : {"QZN_PWNED_RANGE_URL",     "QZN_PUBLIC_IP_URL",        "QZN_OPENAI_API_HOST",
                             "QZN_GROQ_API_HOST",       "QZN_MISTRAL_API_HOST",     "QZN_KIMI_API_HOST",
                             "QZN_QWEN_API_HOST",       "QZN_VENICE_API_HOST",      "QZN_ANTHROPIC_API_HOST",
                             "QZN_GEMINI_API_HOST",     "QZN_STABILITY_API_HOST",   "QZN_RECRAFT_API_HOST",
                             "QZN_KLING_API_HOST",      "QZN_SEEDANCE_API_HOST",    "QZN_OLLAMA_URL",
                             "QZN_GOOGLE_SPEECH_HOST",  "QZN_LOCAL_SPEECH_URL",     "QZN_MODEL_HUB_HOST",
                             "QZN_GEOCODING_URL",       "QZN_FORECAST_URL",         "QZN_IMAGERY_URL",
                             "QZN_STEAM_COMMUNITY_URL", "QZN_EPIC_AUTH_URL",        "QZN_BATTLENET_AUTH_URL",
                             "QZN_RIOT_AUTH_URL",       "QZN_XBOX_AUTH_URL",        "QZN_EA_AUTH_URL",
                             "QZN_MEDAL_API_ROOT",      "QZN_CURSEFORGE_API_BASE",  "QZN_GAMEPAD_DRIVER_URL",
                             "QZN_OLLAMA_SITE_HOST",    "QZN_WIREGUARD_INSTALL_URL"}) {
        set_env(name, kClosed);
    }
    set_env("QZN_MEDIA_HOST", "127.0.0.1");
    set_env("QZN_MEDIA_PORT", "9");
    set_env("QZN_VPN_HOST", "127.0.0.1");
}

OfflineEnvironment::~OfflineEnvironment() {
    std::error_code ec;
    fs::remove_all(home_, ec);
}

BroughtUp::BroughtUp(std::string_view suite, unsigned workers) : database(suite), conn(database.connect()) {
    const std::string url = database.url();
    backend = std::make_unique<Backend>([url] { return url; }, workers);
    Ctx ctx(backend->runtime, "bring_up");
    ensure_schema_all(ctx);
}

namespace {

// The value a world-making call answered, or the test's failure.
json made(Backend& backend, const std::string& command, json args) {
    auto r = call(backend, command, std::move(args));
    if (!r.ok) throw std::runtime_error(command + ": " + r.error());
    return r.value;
}

std::int64_t last_id(db::Connection& conn, std::string_view table) {
    auto row = conn.query_one(fmt::format("SELECT MAX(id) FROM `{}`", table));
    if (!row || row->is_null(0)) throw std::runtime_error(fmt::format("no row in {}", table));
    return row->i64(0);
}

}  // namespace

SweepWorld build_world(Backend& backend, db::Connection& conn, const fs::path& home) {
    SweepWorld w;
    w.home = home;
    auto seed = [&](std::string_view name, std::string_view email) {
        auto r = conn.exec("INSERT INTO users (username, email, password) VALUES (?, ?, 'x')", name, email);
        return static_cast<std::int32_t>(r.last_insert_id);
    };
    w.user = seed("balayeur", kSweepEmail);
    w.other = seed("voisin", "voisin@example.com");
    // The owner's rank comes with the bring-up's owner step.
    conn.exec("UPDATE users SET tier = 'owner', staff_role = 'owner' WHERE id = ?", w.user);
    w.token = generate_session_token();
    insert_session(*backend.runtime.states.find<SessionState>(), w.token, w.user, "balayeur");
    const json group = made(backend, "group_create", {{"token", w.token}, {"name", "Balayage"}});
    w.group_id = group.at("id").get<std::string>();
    made(backend, "channel_create",
         {{"token", w.token}, {"groupId", w.group_id}, {"name", "general"}, {"channelType", "text"}});
    w.channel_id = last_id(conn, "group_text_channels");
    made(backend, "group_party_create",
         {{"token", w.token}, {"groupId", w.group_id}, {"partyType", "community"}, {"title", "Partie"}});
    w.party_id = last_id(conn, "group_parties");
    made(backend, "posts_create", {{"token", w.token}, {"content", "Bonjour"}, {"scope", "world"}});
    w.post_id = last_id(conn, "posts");
    return w;
}

json world_value(const SweepWorld& w, std::string_view key, ArgKind kind) {
    const bool party = has(key, "artyId") || has(key, "arty_id");
    const bool channel = has(key, "hannelId") || has(key, "hannel_id");
    const bool post = has(key, "ostId") || has(key, "ost_id");
    const bool user = has(key, "serId") || has(key, "ser_id") || has(key, "riendId") || has(key, "argetId") ||
                      has(key, "emberId") || has(key, "eerId");
    const bool group = has(key, "roupId") || has(key, "roup_id");
    switch (kind) {
        case ArgKind::Integer:
            if (party) return w.party_id;
            if (channel) return w.channel_id;
            if (post) return w.post_id;
            if (user) return w.other;
            if (key == "limit") return 10;
            // An end after the start.
            if (has(key, "End") || has(key, "end")) return 1000;
            if (key == "offset" || key == "page") return 0;
            return 1;
        case ArgKind::Boolean: return false;
        case ArgKind::Number: return 1.0;
        case ArgKind::TextList: return json::array({"test"});
        case ArgKind::IntegerList: return json::array({w.other});
        case ArgKind::Bytes: return json::array({1, 2, 3});
        case ArgKind::Record: return json::object();
        default: break;
    }
    if (key == "token") return w.token;
    if (group) return w.group_id;
    if (party) return std::to_string(w.party_id);
    if (channel) return std::to_string(w.channel_id);
    if (post) return std::to_string(w.post_id);
    if (user) return std::to_string(w.other);
    if (has(key, "mail")) return kSweepEmail;
    if (has(key, "assword")) return "Motdepasse-solide-2024";
    if (key == "code") return "123456";
    if (has(key, "ang") || key == "locale") return "fr";
    if (has(key, "olor")) return "#112233";
    if (key == "emoji") return "🙂";
    if (has(key, "irthDate") || key == "date") return "2000-01-01";
    if (key.ends_with("At") || key.ends_with("_at")) return "2030-01-01 10:00:00";
    if (key == "game" || has(key, "ameSlug") || has(key, "ame_slug")) return "cs2";
    if (has(key, "ountry")) return "FR";
    if (key == "city") return "Lyon";
    if (key == "ext" || key == "format") return "png";
    if (key == "scope") return "world";
    if (key == "channelType") return "text";
    if (key == "partyType") return "community";
    if (has(key, "ath") || has(key, "older") || has(key, "ile") || has(key, "Dir"))
        return (w.home / "absent" / "test.txt").string();
    if (has(key, "rl") || has(key, "RL")) return "https://127.0.0.1:9/test";
    return "test";
}

namespace {
// Commands that undo part of the world: after the others, so that those find
// it whole.
bool undoes(std::string_view name) {
    for (auto word : {"_delete", "_remove", "_leave", "_close", "_kick", "_ban", "_transfer", "_revoke", "_end",
                      "_unfollow", "_unblock", "_block", "_unlink", "_clear", "_cancel", "_disable"})
        if (name.find(word) != std::string_view::npos) return true;
    return false;
}
}  // namespace

std::vector<std::string_view> sweep_order() {
    std::vector<std::string_view> first, then;
    for (const auto& entry : kRegistry) {
        if (kNotCalled.count(entry.name)) continue;
        if (std::find(std::begin(kCalledLast), std::end(kCalledLast), entry.name) != std::end(kCalledLast)) continue;
        (undoes(entry.name) ? then : first).push_back(entry.name);
    }
    first.insert(first.end(), then.begin(), then.end());
    for (auto name : kCalledLast) first.push_back(name);
    return first;
}

const std::map<std::string_view, std::string_view>& commands_not_called() {
    return kNotCalled;
}

}  // namespace qzn::test
