/*
 * Reads and rewrites the game handles kept as columns of a user's profile row, and finds users in
 * batches by name or by Steam id. Saving goes through GameValuesArg, which turns the client's list
 * of links into one optional value per entry of kPlatforms; from then on the position in that
 * array alone ties a handle to its column. Both look-ups clean, sort and deduplicate their input,
 * return before touching the database when nothing is left, and build their records through
 * user_match. The binding table at the end asks for a session for the two profile commands and for
 * nothing for the look-ups.
 */
#include "social/game_accounts.hpp"

#include <algorithm>
#include <array>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "social/directories.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

// Ties the word exchanged with the client to the `user_profiles` column that stores the handle.
// The two can differ in form, as in "battlenet" and "battlenet_id".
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

// A user may have several profile rows: the latest `updated_at` wins, and the larger id breaks a
// tie. The columns are read by name, so their order here is free.
constexpr std::string_view kSelectGames =
    "SELECT steam_username, minecraft_id, battlenet_id, ea_id, lol_tag, xbox_tag, psn_id FROM user_profiles "
    "WHERE user_id = ? ORDER BY updated_at DESC, id DESC LIMIT 1";
// The placeholders follow the order of kPlatforms, because the save binds values[0] to values[6]
// by position; a platform moved or added there has to move here and in the insert too. Without a
// LIMIT, all profile rows of the user receive the same handles, whichever of them is the newest
// later.
constexpr std::string_view kUpdateGames =
    "UPDATE user_profiles SET steam_username = ?, minecraft_id = ?, battlenet_id = ?, ea_id = ?, lol_tag = ?, "
    "xbox_tag = ?, psn_id = ? WHERE user_id = ?";
// Same handle order as the update, but the user id is bound first here and last there.
constexpr std::string_view kInsertGames =
    "INSERT INTO user_profiles (user_id, steam_username, minecraft_id, battlenet_id, ea_id, lol_tag, xbox_tag, "
    "psn_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

constexpr std::size_t kSteamIdLength = 17;

// A game account shown on a profile: the platform and the player's handle there.
struct GameLink {
    std::string provider;
    std::string handle;
};
// The unnamed pointer only selects the overload by record type; it is never read, so a null one
// will do.
constexpr std::string_view record_name(const GameLink*) {
    return "GameLink";
}
template <typename V, typename R>
requires same_record<R, GameLink>
void visit(V& v, R& r) {
    v.field("provider", r.provider);
    v.field("handle", r.handle);
}

// The list follows kPlatforms, not the order in which the links were saved. A user without a
// profile row gets an empty list, like one whose handles are all blank.
std::vector<GameLink> profile_get_games(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    ctx.require_db();
    auto row = db_step("Erreur DB ", [&] { return ctx.db().query_one(kSelectGames, uid); });
    std::vector<GameLink> out;
    if (!row) return out;
    for (const auto& platform : kPlatforms) {
        const auto value = opt_str_or_none(*row, platform.column);
        if (!value) continue;
        // A view into `value`, which outlives it in this loop turn; the handle is copied into the
        // link. A stored " Bob " is answered as "Bob", and a handle of white space only is left
        // out.
        const auto handle = trim_ws(*value);
        if (handle.empty()) continue;
        out.push_back(GameLink{std::string(platform.provider), std::string(handle)});
    }
    return out;
}

using GameValues = std::array<std::optional<std::string>, kPlatforms.size()>;

// One GameLinkDTO: an object with `provider` and `handle`, or the pair of
// them as an array.
std::pair<std::string, std::string> game_link(const Args& a, std::string_view key, const json& element) {
    // Both point into `element` and stay null until the field is found, which is how a missing
    // field is told from one of the wrong type. The code below dereferences them right after the
    // checks, so it relies on a.invalid not returning.
    const json* provider = nullptr;
    const json* handle = nullptr;
    if (element.is_object()) {
        // operator[] on a const object needs the key to exist, hence the test with contains first.
        // Other keys of the object are ignored.
        if (element.contains("provider")) provider = &element["provider"];
        if (element.contains("handle")) handle = &element["handle"];
    } else if (element.is_array() && element.size() == 2) {
        // The pair form is positional: ["ea", "Bob"] reads as provider "ea" and handle "Bob",
        // while an array of one or three elements is refused below.
        provider = &element[0];
        handle = &element[1];
    } else {
        a.invalid(key, fmt::format("invalid type: {}, expected struct GameLinkDTO", describe_json(element)));
    }
    if (!provider) a.invalid(key, "missing field `provider`");
    if (!handle) a.invalid(key, "missing field `handle`");
    if (!provider->is_string()) {
        a.invalid(key, fmt::format("invalid type: {}, expected a string", describe_json(*provider)));
    }
    if (!handle->is_string())
        a.invalid(key, fmt::format("invalid type: {}, expected a string", describe_json(*handle)));
    return {provider->get<std::string>(), handle->get<std::string>()};
}

// The first element of each provider decides its column; a blank handle
// clears it, and a missing provider is cleared too. Every element is checked
// before anything is used, so a malformed one refuses the whole call.
struct GameValuesArg {
    // Indexed like kPlatforms. An entry without a value is still bound by the save, so it
    // overwrites what the column held.
    GameValues values;

    using ts_form = std::vector<GameLink>;
    static GameValuesArg read_arg(const Args& a, std::string_view key);
};

// Works in two passes: the first converts the elements and raises their errors, the second assigns
// handles to columns. An empty array is valid and clears all the handles.
GameValuesArg GameValuesArg::read_arg(const Args& a, std::string_view key) {
    const auto& games = a.value(key);
    if (!games.is_array()) a.invalid(key, fmt::format("invalid type: {}, expected a sequence", describe_json(games)));
    std::vector<std::pair<std::string, std::string>> links;
    for (const auto& element : games) links.push_back(game_link(a, key, element));
    GameValuesArg out;
    auto& values = out.values;
    // Marks a platform as decided even when its handle was blank, which `values` alone could not
    // show. With steam " " followed by steam "Bob", the first marks the slot and leaves it empty,
    // and the second is skipped.
    std::array<bool, kPlatforms.size()> seen{};
    for (const auto& [provider, handle] : links) {
        for (std::size_t p = 0; p < kPlatforms.size(); ++p) {
            // Providers are compared exactly, so "Steam" is not "steam"; a provider that matches
            // no platform is dropped without an error.
            if (seen[p] || provider != kPlatforms[p].provider) continue;
            seen[p] = true;
            const auto trimmed = trim_ws(handle);
            if (!trimmed.empty()) values[p] = std::string(trimmed);
        }
    }
    return out;
}

struct SaveGamesArgs {
    GameValuesArg games;
};
constexpr std::string_view record_name(const SaveGamesArgs*) {
    return "SaveGamesArgs";
}
template <typename V, typename R>
requires same_record<R, SaveGamesArgs>
void visit(V& v, R& r) {
    v.field("games", r.games);
}

// Replaces the whole set of handles rather than merging: a platform the client leaves out loses
// its stored handle. The choice between update and insert and the write itself share one
// transaction.
Nothing profile_save_games(Ctx& ctx, const Caller& me, const SaveGamesArgs& r) {
    const auto uid = me.user_id;
    const auto& values = r.games.values;
    ctx.require_db();
    auto tx = db_step("Erreur DB ", [&] { return ctx.db().begin(); });
    // The lock has to come before the write and on the same connection, so that the answer "a row
    // exists" still holds when the update runs. The update's own row count would not serve: MySQL
    // by default counts changed rows, so saving identical handles could report 0.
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

// Sorting comes first because std::unique removes only neighbouring duplicates: b, a, b becomes a,
// b, b and then a, b.
void sort_unique(std::vector<std::string>& list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// The fields every user match carries, after `steam_id` for the Steam look-up.
struct UserMatch {
    std::string user_id;
    std::string username;
    std::optional<std::string> avatar_url;
    // Never an empty string when built by user_match: a blank nickname becomes no value.
    std::optional<std::string> nickname;
    std::optional<std::string> username_style;
};
constexpr std::string_view record_name(const UserMatch*) {
    return "UserMatch";
}
template <typename V, typename R>
requires same_record<R, UserMatch>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("username", r.username);
    v.field("avatar_url", r.avatar_url);
    v.field("nickname", r.nickname);
    v.field("username_style", r.username_style);
}

// Shared by both look-ups, so each of their SELECT lists must name id, username, nickname, avatar
// and username_style.
UserMatch user_match(const db::Row& row) {
    const auto nickname = opt_str_or_none(row, "nickname");
    // A view into the local `nickname`, copied before the function returns. No nickname and a
    // blank one both give an empty view, so a single test below covers them.
    const auto trimmed = nickname ? trim_ws(*nickname) : std::string_view();
    return UserMatch{std::to_string(i64_or(row, "id")), str_or(row, "username"), opt_str_or_none(row, "avatar"),
                     trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed),
                     opt_str_or_none(row, "username_style")};
}

// A user found by his Steam id.
struct SteamUserMatch {
    std::string steam_id;
    UserMatch user;
};
constexpr std::string_view record_name(const SteamUserMatch*) {
    return "SteamUserMatch";
}
template <typename V, typename R>
requires same_record<R, SteamUserMatch>
void visit(V& v, R& r) {
    v.field("steam_id", r.steam_id);
    // Visits the user's fields directly instead of as a named field, so they sit beside `steam_id`
    // and not in a nested object.
    visit(v, r.user);
}

struct UsersByNamesArgs {
    std::vector<std::string> names;
};
constexpr std::string_view record_name(const UsersByNamesArgs*) {
    return "UsersByNamesArgs";
}
template <typename V, typename R>
requires same_record<R, UsersByNamesArgs>
void visit(V& v, R& r) {
    v.field("names", r.names);
}

struct UsersBySteamIdsArgs {
    std::vector<std::string> steam_ids;
};
constexpr std::string_view record_name(const UsersBySteamIdsArgs*) {
    return "UsersBySteamIdsArgs";
}
template <typename V, typename R>
requires same_record<R, UsersBySteamIdsArgs>
void visit(V& v, R& r) {
    // The client's key is "steamIds", unlike the member's name; renaming the member leaves the
    // protocol unchanged.
    v.field("steamIds", r.steam_ids);
}

// Names are compared by the columns' case-insensitive collation, which is
// what lowering both sides gives, and lets the name indexes serve.
const std::string kUsersByNamesHead = fmt::format(
    "SELECT u.id, u.username, u.nickname, up.avatar, up.username_style FROM users u{} WHERE ", kNewestProfileJoin);

// Answers the users found, in the order the database gives, without saying which name matched; a
// name nobody bears is simply absent.
std::vector<UserMatch> find_users_by_names(Ctx& ctx, const Caller&, const UsersByNamesArgs& r) {
    std::vector<std::string> names;
    for (const auto& name : r.names) {
        // Lowering before the duplicates are removed makes "Bob" and " bob " one placeholder.
        auto lowered = to_lower_unicode(trim_ws(name));
        if (!lowered.empty()) names.push_back(std::move(lowered));
    }
    sort_unique(names);
    std::vector<UserMatch> out;
    if (names.empty()) return out;
    ctx.require_db();
    // Both calls come before the query, which names the columns they look after.
    ensure_username_style_column(ctx);
    ensure_user_lookup_columns(ctx);
    const auto list = db::placeholder_list(names.size());
    const auto sql = fmt::format("{}u.username IN ({}) OR u.nickname IN ({})", kUsersByNamesHead, list, list);
    std::vector<db::Value> values;
    // The placeholder list stands twice in the statement, for usernames and for nicknames, so the
    // names are bound twice: a, b gives a, b, a, b.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& name : names) values.emplace_back(name);
    auto rows =
        db_step("Erreur DB ", [&] { return ctx.db().acquire()->query(sql, std::span<const db::Value>(values)); });
    for (const auto& row : rows) out.push_back(user_match(row));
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

// Entries that are not in the form of a Steam id are dropped without an error, so a call with none
// left answers an empty list.
std::vector<SteamUserMatch> find_users_by_steam_ids(Ctx& ctx, const Caller&, const UsersBySteamIdsArgs& r) {
    std::vector<std::string> ids;
    for (const auto& id : r.steam_ids) {
        const auto trimmed = trim_ws(id);
        if (is_steam_id(trimmed)) ids.emplace_back(trimmed);
    }
    sort_unique(ids);
    std::vector<SteamUserMatch> out;
    if (ids.empty()) return out;
    ctx.require_db();
    ensure_username_style_column(ctx);
    const auto sql = fmt::format("{}({})", kUsersBySteamHead, db::placeholder_list(ids.size()));
    std::vector<db::Value> values(ids.begin(), ids.end());
    auto rows =
        db_step("Erreur DB ", [&] { return ctx.db().acquire()->query(sql, std::span<const db::Value>(values)); });
    for (const auto& row : rows) {
        const auto stored = str_or(row, "steam_username");
        // Trimmed so that the returned id has the same form as the ids asked for, which lets the
        // client pair them.
        const auto steam = trim_ws(stored);
        if (steam.empty()) continue;
        out.push_back(SteamUserMatch{std::string(steam), user_match(row)});
    }
    return out;
}

}  // namespace

// The descriptor refers to the command table, so both are static: the reference returned stays
// valid for the whole run.
const ModuleDescriptor& game_accounts_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "profile_get_games", .fn = bind<profile_get_games>(), .needs = Needs::Session},
        {.name = "profile_save_games", .fn = bind<profile_save_games>(), .needs = Needs::Session},
        {.name = "find_users_by_names", .fn = bind<find_users_by_names>(), .needs = Needs::None},
        {.name = "find_users_by_steam_ids", .fn = bind<find_users_by_steam_ids>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"game_accounts", kCommands};
    return kModule;
}

}  // namespace qzn
