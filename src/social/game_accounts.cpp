#include "social/game_accounts.hpp"

#include <algorithm>
#include <array>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/directories.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

struct Platform {
    std::string_view provider;
    std::string_view column;
};

// The fixed order of both commands.
constexpr std::array<Platform, 7> kPlatforms = {{
    {"steam", "steam_username"},
    {"minecraft", "minecraft_id"},
    {"battlenet", "battlenet_id"},
    {"ea", "ea_id"},
    {"lol", "lol_tag"},
    {"xbox", "xbox_tag"},
    {"psn", "psn_id"},
}};

constexpr std::string_view kSelectGames =
    "SELECT steam_username, minecraft_id, battlenet_id, ea_id, lol_tag, xbox_tag, psn_id FROM user_profiles "
    "WHERE user_id = ? ORDER BY updated_at DESC, id DESC LIMIT 1";
constexpr std::string_view kUpdateGames =
    "UPDATE user_profiles SET steam_username = ?, minecraft_id = ?, battlenet_id = ?, ea_id = ?, lol_tag = ?, "
    "xbox_tag = ?, psn_id = ? WHERE user_id = ?";
constexpr std::string_view kInsertGames =
    "INSERT INTO user_profiles (user_id, steam_username, minecraft_id, battlenet_id, ea_id, lol_tag, xbox_tag, "
    "psn_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

constexpr std::size_t kSteamIdLength = 17;

json profile_get_games(Ctx& ctx, const Args& a) {
    const auto uid = require_session(ctx, a);
    ctx.require_db();
    auto row = db_step("Erreur DB ", [&] { return ctx.db().query_one(kSelectGames, uid); });
    json out = json::array();
    if (!row) return out;
    for (const auto& platform : kPlatforms) {
        const auto value = opt_str_or_none(*row, platform.column);
        if (!value) continue;
        const auto handle = trim_ws(*value);
        if (handle.empty()) continue;
        out.push_back(json{{"provider", platform.provider}, {"handle", handle}});
    }
    return out;
}

using GameValues = std::array<std::optional<std::string>, kPlatforms.size()>;

// One GameLinkDTO: an object with `provider` and `handle`, or the pair of
// them as an array.
std::pair<std::string, std::string> game_link(const Args& a, const json& element) {
    const json* provider = nullptr;
    const json* handle = nullptr;
    if (element.is_object()) {
        if (element.contains("provider")) provider = &element["provider"];
        if (element.contains("handle")) handle = &element["handle"];
    } else if (element.is_array() && element.size() == 2) {
        provider = &element[0];
        handle = &element[1];
    } else {
        a.invalid("games", fmt::format("invalid type: {}, expected struct GameLinkDTO", describe_json(element)));
    }
    if (!provider) a.invalid("games", "missing field `provider`");
    if (!handle) a.invalid("games", "missing field `handle`");
    if (!provider->is_string()) {
        a.invalid("games", fmt::format("invalid type: {}, expected a string", describe_json(*provider)));
    }
    if (!handle->is_string())
        a.invalid("games", fmt::format("invalid type: {}, expected a string", describe_json(*handle)));
    return {provider->get<std::string>(), handle->get<std::string>()};
}

// The first element of each provider decides its column; a blank handle
// clears it, and a missing provider is cleared too. Every element is checked
// before anything is used, so a malformed one refuses the whole call.
GameValues game_values(const Args& a) {
    const auto& games = a.value("games");
    if (!games.is_array())
        a.invalid("games", fmt::format("invalid type: {}, expected a sequence", describe_json(games)));
    std::vector<std::pair<std::string, std::string>> links;
    for (const auto& element : games) links.push_back(game_link(a, element));
    GameValues values;
    std::array<bool, kPlatforms.size()> seen{};
    for (const auto& [provider, handle] : links) {
        for (std::size_t p = 0; p < kPlatforms.size(); ++p) {
            if (seen[p] || provider != kPlatforms[p].provider) continue;
            seen[p] = true;
            const auto trimmed = trim_ws(handle);
            if (!trimmed.empty()) values[p] = std::string(trimmed);
        }
    }
    return values;
}

json profile_save_games(Ctx& ctx, const Args& a) {
    const auto uid = require_session(ctx, a);
    const auto values = game_values(a);
    ctx.require_db();
    auto tx = db_step("Erreur DB ", [&] { return ctx.db().begin(); });
    if (lock_profile_rows(*tx, uid, "Erreur DB ") > 0) {
        db_step("Erreur mise à jour ", [&] {
            return tx->exec(kUpdateGames, values[0], values[1], values[2], values[3], values[4], values[5], values[6],
                            uid);
        });
    } else {
        db_step("Erreur insertion ", [&] {
            return tx->exec(kInsertGames, uid, values[0], values[1], values[2], values[3], values[4], values[5],
                            values[6]);
        });
    }
    db_step("Erreur DB ", [&] { tx.commit(); });
    return nullptr;
}

void sort_unique(std::vector<std::string>& list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// The fields every user match carries, after `steam_id` for the Steam look-up.
void add_user_fields(json& out, const db::Row& row) {
    out["user_id"] = std::to_string(i64_or(row, "id"));
    out["username"] = str_or(row, "username");
    out["avatar_url"] = text_or_null(row, "avatar");
    const auto nickname = opt_str_or_none(row, "nickname");
    const auto trimmed = nickname ? trim_ws(*nickname) : std::string_view();
    out["nickname"] = trimmed.empty() ? json(nullptr) : json(std::string(trimmed));
    out["username_style"] = text_or_null(row, "username_style");
}

// Names are compared by the columns' case-insensitive collation, which is
// what lowering both sides gives, and lets the name indexes serve.
const std::string kUsersByNamesHead = fmt::format(
    "SELECT u.id, u.username, u.nickname, up.avatar, up.username_style FROM users u{} WHERE ", kNewestProfileJoin);

json find_users_by_names(Ctx& ctx, const Args& a) {
    std::vector<std::string> names;
    for (const auto& name : a.str_list("names")) {
        auto lowered = to_lower_unicode(trim_ws(name));
        if (!lowered.empty()) names.push_back(std::move(lowered));
    }
    sort_unique(names);
    json out = json::array();
    if (names.empty()) return out;
    ctx.require_db();
    ensure_username_style_column(ctx);
    ensure_user_lookup_columns(ctx);
    const auto list = db::placeholder_list(names.size());
    const auto sql = fmt::format("{}u.username IN ({}) OR u.nickname IN ({})", kUsersByNamesHead, list, list);
    std::vector<db::Value> values;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& name : names) values.emplace_back(name);
    auto rows =
        db_step("Erreur DB ", [&] { return ctx.db().acquire()->query(sql, std::span<const db::Value>(values)); });
    for (const auto& row : rows) {
        json match = json::object();
        add_user_fields(match, row);
        out.push_back(std::move(match));
    }
    return out;
}

bool is_steam_id(std::string_view text) {
    return text.size() == kSteamIdLength &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A user is answered once, through his newest profile row.
constexpr std::string_view kUsersBySteamHead =
    "SELECT u.id, u.username, u.nickname, up.avatar, up.steam_username, up.username_style FROM user_profiles up "
    "JOIN users u ON u.id = up.user_id WHERE up.id = (SELECT np.id FROM user_profiles np WHERE np.user_id = "
    "up.user_id ORDER BY np.updated_at DESC, np.id DESC LIMIT 1) AND up.steam_username IN ";

json find_users_by_steam_ids(Ctx& ctx, const Args& a) {
    std::vector<std::string> ids;
    for (const auto& id : a.str_list("steamIds")) {
        const auto trimmed = trim_ws(id);
        if (is_steam_id(trimmed)) ids.emplace_back(trimmed);
    }
    sort_unique(ids);
    json out = json::array();
    if (ids.empty()) return out;
    ctx.require_db();
    ensure_username_style_column(ctx);
    const auto sql = fmt::format("{}({})", kUsersBySteamHead, db::placeholder_list(ids.size()));
    std::vector<db::Value> values(ids.begin(), ids.end());
    auto rows =
        db_step("Erreur DB ", [&] { return ctx.db().acquire()->query(sql, std::span<const db::Value>(values)); });
    for (const auto& row : rows) {
        const auto stored = str_or(row, "steam_username");
        const auto steam = trim_ws(stored);
        if (steam.empty()) continue;
        json match = json::object();
        match["steam_id"] = std::string(steam);
        add_user_fields(match, row);
        out.push_back(std::move(match));
    }
    return out;
}

}  // namespace

const ModuleDescriptor& game_accounts_module() {
    static constexpr CommandBinding kCommands[] = {
        {"profile_get_games", profile_get_games},
        {"profile_save_games", profile_save_games},
        {"find_users_by_names", find_users_by_names},
        {"find_users_by_steam_ids", find_users_by_steam_ids},
    };
    static constexpr ModuleDescriptor kModule{"game_accounts", kCommands};
    return kModule;
}

}  // namespace qzn
