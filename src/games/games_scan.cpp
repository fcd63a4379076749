#include "games/games_scan.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "core/account_settings.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "core/text_lines.hpp"
#include "platform/http_get.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr Logger kLog{"games"};

constexpr std::string_view kUserAgent = "Qu3nzo/1.0";
constexpr auto kSteamTimeout = std::chrono::seconds(8);
// A profile page is a few kilobytes; far larger answers are refused.
constexpr std::size_t kMaxProfileBody = 1024 * 1024;

constexpr std::string_view kInsertGame =
    "INSERT IGNORE INTO user_games (user_id, game_id, display_name, source) VALUES (?, ?, ?, ?)";
// The library table, for a database whose first migration has not run.
constexpr std::string_view kCreateUserGames =
    "CREATE TABLE IF NOT EXISTS `user_games` (`id` BIGINT NOT NULL AUTO_INCREMENT, `user_id` INT NOT NULL, "
    "`game_id` VARCHAR(64) NOT NULL, `display_name` VARCHAR(180) NOT NULL, "
    "`source` ENUM('steam','epic','battlenet','riot','xbox','psn','manual','detected','gog') NOT NULL "
    "DEFAULT 'manual', `playtime_minutes` INT NOT NULL DEFAULT 0, `last_played_at` TIMESTAMP NULL DEFAULT NULL, "
    "`created_at` TIMESTAMP NULL DEFAULT current_timestamp(), PRIMARY KEY (`id`), "
    "UNIQUE KEY `uniq_user_game` (`user_id`, `game_id`, `source`), KEY `idx_user_games_user` (`user_id`)) "
    "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
// GOG Galaxy games are recorded under their own source; without it the
// ignore form stores them with an empty one.
constexpr std::string_view kAllowGogSource =
    "ALTER TABLE user_games MODIFY `source` "
    "ENUM('steam','epic','battlenet','riot','xbox','psn','manual','detected','gog') NOT NULL DEFAULT 'manual'";
// Whether the column is already as that change leaves it: on a cluster a
// schema change runs on every node, even one that changes nothing.
constexpr std::string_view kCountGogSource =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'user_games' "
    "AND COLUMN_NAME = 'source' AND COLUMN_TYPE = "
    "'enum(''steam'',''epic'',''battlenet'',''riot'',''xbox'',''psn'',''manual'',''detected'',''gog'')' AND "
    "IS_NULLABLE = 'NO' AND COLUMN_DEFAULT = '''manual'''";

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    std::string text(value);
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

// A whole file as UTF-8 text; nothing when it cannot be read or is not UTF-8.
std::optional<std::string> read_text_file(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    auto text = std::move(buffer).str();
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

struct DirEntry {
    fs::path path;
    std::string file_name;
    bool valid_name = true;
};

// The entries of one folder in the order the system gives them; an entry
// reported with an error is skipped. Nothing when the folder cannot be opened.
std::optional<std::vector<DirEntry>> read_dir_entries(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::vector<DirEntry> entries;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const auto name = it->path().filename().string();
        entries.push_back({it->path(), name, is_valid_utf8(name)});
    }
    return entries;
}

bool is_path_separator(char c) {
    return c == '/' || c == '\\';
}

std::string_view strip_trailing_separators(std::string_view text QZN_LIFETIMEBOUND) {
    while (!text.empty() && is_path_separator(text.back())) text.remove_suffix(1);
    return text;
}

template <TemporaryString Text>
std::string_view strip_trailing_separators(Text&& text QZN_LIFETIMEBOUND) {
    return strip_trailing_separators(std::string_view(text));
}

std::string_view last_component(std::string_view text QZN_LIFETIMEBOUND) {
    text = strip_trailing_separators(text);
    const auto cut = text.find_last_of("/\\");
    return cut == std::string_view::npos ? text : text.substr(cut + 1);
}

template <TemporaryString Text>
std::string_view last_component(Text&& text QZN_LIFETIMEBOUND) {
    return last_component(std::string_view(text));
}

// Component by component: either separator, no trailing one, letter case
// kept except in a drive letter.
std::vector<std::string> path_components(std::string_view text) {
    std::vector<std::string> parts;
    std::string current;
    const auto flush = [&] {
        if (!current.empty()) parts.push_back(current);
        current.clear();
    };
    for (const char c : text) {
        if (is_path_separator(c)) {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    if (!parts.empty() && parts[0].size() == 2 && parts[0][1] == ':') parts[0] = to_lower_ascii(parts[0]);
    if (!text.empty() && is_path_separator(text.front())) parts.insert(parts.begin(), "/");
    return parts;
}

bool same_path(std::string_view a, std::string_view b) {
    return path_components(a) == path_components(b);
}

void sort_unique(std::vector<InstalledGame>& games) {
    std::stable_sort(games.begin(), games.end(),
                     [](const InstalledGame& x, const InstalledGame& y) { return x.app_id < y.app_id; });
    games.erase(std::unique(games.begin(), games.end(),
                            [](const InstalledGame& x, const InstalledGame& y) { return x.app_id == y.app_id; }),
                games.end());
}

std::vector<InstalledGame> steam_games() {
    const auto root = find_steam_root();
    if (!root) return {};
    auto games = read_steam_library(*root);
    const auto folders = read_text_file(*root / "steamapps" / "libraryfolders.vdf");
    if (!folders) return games;
    for (const auto raw : text_lines(*folders)) {
        const auto line = trim_ws(raw);
        if (line.size() < 6 || !line.starts_with("\"path\"")) continue;
        const auto library = vdf_line_value(line, "path");
        if (!library || same_path(*library, root->string())) continue;
        auto more = read_steam_library(fs::path(*library));
        games.insert(games.end(), more.begin(), more.end());
    }
    return games;
}

// The members of an Epic manifest that are read; a member of another type,
// or one given twice, makes the manifest unreadable.
std::optional<InstalledGame> epic_game(const std::string& text) {
    std::set<std::string> seen;
    bool duplicate = false;
    const auto callback = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth == 1 && event == json::parse_event_t::key && !seen.insert(parsed.get<std::string>()).second) {
            duplicate = true;
        }
        return true;
    };
    const auto doc = json::parse(text, callback, false);
    if (doc.is_discarded() || !doc.is_object() || duplicate) return std::nullopt;
    std::string values[4];
    const char* keys[4] = {"DisplayName", "InstallLocation", "AppName", "MainGameAppName"};
    for (int i = 0; i < 4; ++i) {
        const auto found = doc.find(keys[i]);
        if (found == doc.end()) continue;
        if (!found->is_string()) return std::nullopt;
        values[i] = found->get<std::string>();
    }
    const auto& [display, location, app, main_app] = values;
    const auto application = doc.find("bIsApplication");
    if (application != doc.end() && !application->is_null()) {
        if (!application->is_boolean()) return std::nullopt;
        if (!application->get<bool>()) return std::nullopt;
    }
    const bool main_game = (main_app.empty() && !app.empty()) || main_app == app;
    if (!main_game || display.empty()) return std::nullopt;
    return InstalledGame{"epic", app, display, location};
}

std::vector<InstalledGame> epic_games() {
    const auto data = env_text("ProgramData");
    if (!data) return {};
    const auto entries = read_dir_entries(fs::path(*data) / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests");
    if (!entries) return {};
    std::vector<InstalledGame> games;
    for (const auto& entry : *entries) {
        if (!entry.valid_name || !entry.file_name.ends_with(".item")) continue;
        const auto text = read_text_file(entry.path);
        if (!text) continue;
        if (auto game = epic_game(*text)) games.push_back(std::move(*game));
    }
    return games;
}

// Lower-cased, every character other than an ASCII letter or digit turned
// into one hyphen, hyphens trimmed at both ends.
std::string game_slug(std::string_view name) {
    const auto lower = to_lower_unicode(name);
    std::string slug;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const auto c = static_cast<unsigned char>(lower[i]);
        if (c >= 0x80 && c < 0xC0) continue;  // the rest of a character already counted
        slug += (c < 0x80 && std::isalnum(c)) ? static_cast<char>(c) : '-';
    }
    const auto first = slug.find_first_not_of('-');
    if (first == std::string::npos) return {};
    return slug.substr(first, slug.find_last_not_of('-') - first + 1);
}

std::vector<InstalledGame> riot_games() {
    const auto data = env_text("ProgramData");
    if (!data) return {};
    const auto text = read_text_file(fs::path(*data) / "Riot Games" / "RiotClientInstalls.json");
    if (!text) return {};
    const auto doc = json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return {};
    const auto clients = doc.find("associated_client");
    if (clients == doc.end()) return {};
    if (!clients->is_object()) return {};
    for (const auto& [key, value] : clients->items())
        if (!value.is_string()) return {};
    std::vector<InstalledGame> games;
    for (const auto& [key, value] : clients->items()) {
        const auto name = std::string(trim_ws(last_component(key)));
        const auto slug = game_slug(name);
        if (slug.empty()) continue;
        games.push_back({"riot", slug, name, key});
    }
    return games;
}

struct Sqlite {
    sqlite3* db = nullptr;
    ~Sqlite() { sqlite3_close(db); }
};

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

std::optional<std::string> text_column(sqlite3_stmt* stmt, int column) {
    if (sqlite3_column_type(stmt, column) != SQLITE_TEXT) return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

// A title of one of Galaxy's tables: the "title" member when the text is a
// JSON object holding one, else the text itself, trimmed.
std::optional<std::string> gog_title(sqlite3* db, std::string_view table, std::int64_t product) {
    // The table names are fixed here, never taken from the database.
    const auto sql = fmt::format("SELECT title FROM {} WHERE productId = ? LIMIT 1", table);
    Statement statement;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement.stmt, nullptr) != SQLITE_OK) return std::nullopt;
    sqlite3_bind_int64(statement.stmt, 1, product);
    if (sqlite3_step(statement.stmt) != SQLITE_ROW) return std::nullopt;
    const auto raw = text_column(statement.stmt, 0);
    if (!raw) return std::nullopt;
    const auto trimmed = std::string(trim_ws(*raw));
    if (trimmed.empty()) return std::nullopt;
    if (trimmed.starts_with('{')) {
        const auto doc = json::parse(trimmed, nullptr, false);
        if (!doc.is_discarded() && doc.is_object()) {
            const auto inner = doc.find("title");
            if (inner != doc.end() && inner->is_string()) {
                const auto title = std::string(trim_ws(inner->get<std::string>()));
                if (!title.empty()) return title;
            }
        }
    }
    return trimmed;
}

std::vector<InstalledGame> gog_games() {
    auto local = env_text("LocalAppData");
    if (!local) local = env_text("LOCALAPPDATA");
    if (!local) return {};
    const auto file = fs::path(*local) / "GOG.com" / "Galaxy" / "storage" / "galaxy-2.0.db";
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return {};
    Sqlite sqlite;
    if (sqlite3_open_v2(file.c_str(), &sqlite.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return {};
    std::vector<std::pair<std::int64_t, std::string>> products;
    {
        Statement statement;
        if (sqlite3_prepare_v2(sqlite.db, "SELECT productId, installationPath FROM InstalledBaseProducts", -1,
                               &statement.stmt, nullptr) != SQLITE_OK) {
            return {};
        }
        while (sqlite3_step(statement.stmt) == SQLITE_ROW) {
            if (sqlite3_column_type(statement.stmt, 0) != SQLITE_INTEGER) continue;
            auto path = text_column(statement.stmt, 1);
            if (!path) continue;
            products.emplace_back(sqlite3_column_int64(statement.stmt, 0), std::move(*path));
        }
    }
    std::vector<InstalledGame> games;
    for (const auto& [product, path] : products) {
        std::optional<std::string> title;
        for (const auto table : {"Details", "LimitedDetails", "Products"}) {
            title = gog_title(sqlite.db, table, product);
            if (title) break;
        }
        const auto name = title ? *title : std::string(trim_ws(last_component(path)));
        if (name.empty()) continue;
        games.push_back({"gog", std::to_string(product), name, path});
    }
    return games;
}

bool is_steam_id64(std::string_view text) {
    return text.size() == 17 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only ASCII letters, digits, "-" and "_" go into the request path.
std::string steam_name_segment(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x80 && std::isalnum(u)) || c == '-' || c == '_') out += c;
    }
    return out;
}

void allow_gog_source(Ctx& ctx) {
    ensure_once(ctx, "user_games_gog", [&] {
        best_effort(kLog, "user_games table", [&] {
            auto conn = ctx.db().acquire();
            exec_schema_change(*conn, kCreateUserGames);
            if (conn->query_one(kCountGogSource)->i64(0) == 0) exec_schema_change(*conn, kAllowGogSource);
        });
    });
}

// Informative rows: a failing statement is logged and the next game is tried.
void record_games(Ctx& ctx, std::int32_t uid, const std::vector<InstalledGame>& games) {
    try {
        ctx.require_db();
    } catch (const std::exception& e) {
        kLog.warn("scan without database: {}", e.what());
        return;
    }
    allow_gog_source(ctx);
    for (const auto& game : games) {
        best_effort(kLog, "user_games insert",
                    [&] { ctx.db().exec(kInsertGame, uid, game.app_id, game.name, game.provider); });
    }
}

// The scan is open to everybody; a live session records the games found.
struct ScanArgs {
    SessionToken token;
};
constexpr std::string_view record_name(const ScanArgs*) {
    return "ScanGamesArgs";
}
template <typename V, typename R>
requires same_record<R, ScanArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
}

std::vector<InstalledGame> scan_installed_games(Ctx& ctx, const Caller&, const ScanArgs& r) {
    std::vector<InstalledGame> games;
    try {
        games = collect_installed_games();
    } catch (const std::exception& e) {
        fail("scan blocking task: {}", e.what());
    }
    if (const auto uid = session_user(ctx, r.token)) record_games(ctx, *uid, games);
    return games;
}

// A token text is required of every caller, but no session is needed.
struct AccountsArgs {
    std::string token;
};
constexpr std::string_view record_name(const AccountsArgs*) {
    return "ScanAccountsArgs";
}
template <typename V, typename R>
requires same_record<R, AccountsArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
}

std::vector<GameAccount> scan_game_accounts(Ctx&, const Caller&, const AccountsArgs&) {
    std::vector<GameAccount> accounts;
    try {
        accounts = collect_game_accounts();
    } catch (const std::exception& e) {
        fail("scan accounts blocking task: {}", e.what());
    }
    return accounts;
}

struct SteamHandleArgs {
    std::string handle;
};
constexpr std::string_view record_name(const SteamHandleArgs*) {
    return "SteamHandleArgs";
}
template <typename V, typename R>
requires same_record<R, SteamHandleArgs>
void visit(V& v, R& r) {
    v.field("handle", r.handle);
}

// The SteamID64 of a typed handle, or nothing when none is found.
std::optional<std::string> resolve_steam_id64(Ctx& ctx, const Caller&, const SteamHandleArgs& r) {
    const auto input = parse_steam_input(r.handle);
    if (input.steam_id64) return *input.steam_id64;
    const auto name = steam_name_segment(input.vanity);
    if (name.empty()) return std::nullopt;
    const auto& base = ctx.state<AccountSettings>().steam_community_url;
    const auto url = fmt::format("{}/id/{}/?xml=1", base, name);
    platform::HttpReply reply;
    try {
        reply = platform::http_get_bounded(url, kSteamTimeout, kUserAgent, kMaxProfileBody);
    } catch (const platform::HttpClientError& e) {
        fail("client HTTP : {}", e.what());
    } catch (const platform::HttpRequestError& e) {
        fail("requête Steam échouée : {}", e.what());
    }
    if (reply.status < 200 || reply.status > 299) return std::nullopt;
    return extract_steam_id64(reply.body);
}

}  // namespace

std::optional<fs::path> find_steam_root() {
    std::vector<fs::path> candidates;
    if (const auto x86 = env_text("ProgramFiles(x86)")) candidates.push_back(fs::path(*x86) / "Steam");
    if (const auto files = env_text("ProgramFiles")) candidates.push_back(fs::path(*files) / "Steam");
    // Steam on Linux keeps the same files in one of these.
    if (const auto home = env_text("HOME")) {
        const fs::path h(*home);
        candidates.push_back(h / ".steam" / "steam");
        candidates.push_back(h / ".local" / "share" / "Steam");
        candidates.push_back(h / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam");
    }
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (fs::is_directory(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> vdf_line_value(std::string_view line, std::string_view key) {
    const auto needle = fmt::format("\"{}\"", key);
    line = trim_ws(line);
    if (!line.starts_with(needle)) return std::nullopt;
    const auto rest = trim_ws(line.substr(needle.size()));
    const auto open = rest.find('"');
    if (open == std::string_view::npos) return std::nullopt;
    const auto close = rest.find('"', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const auto raw = rest.substr(open + 1, close - open - 1);
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        value += raw[i];
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') ++i;
    }
    return value;
}

std::optional<std::string> vdf_find_value(std::string_view text, std::string_view key) {
    const auto needle = fmt::format("\"{}\"", key);
    for (const auto raw : text_lines(text)) {
        const auto line = trim_ws(raw);
        if (!line.starts_with(needle)) continue;
        if (auto value = vdf_line_value(line, key)) return value;
    }
    return std::nullopt;
}

std::vector<InstalledGame> read_steam_library(const fs::path& library) {
    const auto entries = read_dir_entries(library / "steamapps");
    if (!entries) return {};
    std::vector<InstalledGame> games;
    for (const auto& entry : *entries) {
        const auto& name = entry.file_name;
        if (!entry.valid_name || !name.starts_with("appmanifest_") || !name.ends_with(".acf")) continue;
        const auto text = read_text_file(entry.path);
        if (!text) continue;
        const auto appid = vdf_find_value(*text, "appid");
        const auto title = vdf_find_value(*text, "name");
        const auto installdir = vdf_find_value(*text, "installdir");
        if (!appid || appid->empty() || !title || title->empty()) continue;
        std::string install_path;
        if (installdir && !installdir->empty()) {
            install_path = (library / "steamapps" / "common" / *installdir).string();
        }
        games.push_back({"steam", *appid, *title, install_path});
    }
    return games;
}

std::vector<InstalledGame> collect_installed_games() {
    std::vector<InstalledGame> all;
    for (auto list : {steam_games(), epic_games(), riot_games(), gog_games()}) {
        sort_unique(list);
        all.insert(all.end(), list.begin(), list.end());
    }
    return all;
}

std::vector<GameAccount> collect_game_accounts() {
    const auto root = find_steam_root();
    if (!root) return {};
    const auto text = read_text_file(*root / "config" / "loginusers.vdf");
    if (!text) return {};
    std::vector<GameAccount> accounts;
    int depth = 0;
    std::optional<std::string> id;
    std::optional<std::string> persona;
    bool recent = false;
    for (const auto raw : text_lines(*text)) {
        const auto line = trim_ws(raw);
        if (line == "}") {
            if (depth == 2) {
                if (id) accounts.push_back({"steam", *id, persona.value_or(std::string()), recent});
                id.reset();
                persona.reset();
                recent = false;
            }
            --depth;
        } else if (line == "{") {
            ++depth;
        } else if (depth == 1) {
            if (line.starts_with('"') && std::count(line.begin(), line.end(), '"') == 2 && line.ends_with('"')) {
                const auto inner = line.substr(1, line.size() - 2);
                if (inner.size() >= 15 &&
                    std::all_of(inner.begin(), inner.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                    id = std::string(inner);
                }
            }
        } else if (depth == 2) {
            if (auto name = vdf_line_value(line, "PersonaName")) {
                persona = std::move(name);
            } else if (auto flag = vdf_line_value(line, "MostRecent")) {
                recent = *flag == "1";
            }
        }
    }
    std::stable_partition(accounts.begin(), accounts.end(), [](const GameAccount& x) { return x.most_recent; });
    std::erase_if(accounts, [](const GameAccount& x) { return x.display_name.empty(); });
    return accounts;
}

SteamInput parse_steam_input(std::string_view handle) {
    const auto text = trim_ws(handle);
    if (is_steam_id64(text)) return {std::string(text), {}};
    if (const auto at = text.find("/profiles/"); at != std::string_view::npos) {
        auto rest = text.substr(at + 10);
        const auto digits = std::find_if(rest.begin(), rest.end(), [](char c) { return c < '0' || c > '9'; });
        const auto run = rest.substr(0, static_cast<std::size_t>(digits - rest.begin()));
        if (run.size() == 17) return {std::string(run), {}};
    }
    if (const auto at = text.find("/id/"); at != std::string_view::npos) {
        const auto rest = text.substr(at + 4);
        const auto name = rest.substr(0, rest.find_first_of("/?#"));
        if (!name.empty()) return {std::nullopt, std::string(name)};
    }
    return {std::nullopt, std::string(text)};
}

std::optional<std::string> extract_steam_id64(std::string_view page) {
    constexpr std::string_view kOpen = "<steamID64>";
    constexpr std::string_view kClose = "</steamID64>";
    const auto open = page.find(kOpen);
    if (open == std::string_view::npos) return std::nullopt;
    const auto start = open + kOpen.size();
    const auto close = page.find(kClose, start);
    if (close == std::string_view::npos) return std::nullopt;
    const auto inner = trim_ws(page.substr(start, close - start));
    if (!is_steam_id64(inner)) return std::nullopt;
    return std::string(inner);
}

const ModuleDescriptor& games_scan_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "scan_installed_games", .fn = bind<scan_installed_games>()},
        {.name = "scan_game_accounts", .fn = bind<scan_game_accounts>()},
        {.name = "resolve_steam_id64", .fn = bind<resolve_steam_id64>()},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_user_games_gog_source", allow_gog_source}};
    static constexpr ModuleDescriptor kModule{"games_scan", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
