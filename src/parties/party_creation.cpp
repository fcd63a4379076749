/*
 * Serves the command that opens a party. The arguments are turned into a PartyRequest before the
 * session is resolved or the database touched; then come the caller's rights in the group, a
 * GroupParty record filled field by field, and a transaction that writes it with its host. The
 * steps that make tables run ahead of that transaction, and the outcome of the chat and role ones
 * reaches write_party as two flags. The record that was inserted is also the answer, completed
 * with its id and the host's display data.
 */
#include "parties/party_creation.hpp"

#include <optional>
#include <string>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "groups/group_identity.hpp"
#include "parties/party_access.hpp"
#include "parties/party_chat_tables.hpp"
#include "parties/party_kinds.hpp"
#include "parties/party_records.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_tables.hpp"
#include "search/name_writes.hpp"
#include "search/tables.hpp"
#include "social/profile_columns.hpp"
#include "staff/sanctions.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"parties"};

// The refusal text in check_request spells out 120 itself, so the two change together.
constexpr std::size_t kMaxTitle = 120;
constexpr std::size_t kMaxConnectionInfo = 200;
// Counts the first try: a duplicate key on attempt 1 or 2 draws a new code, one on attempt 3 is
// reported as an error.
constexpr int kInsertAttempts = 3;

// IGNORE turns a duplicate key into a no-op, so this can run at each creation in the host group,
// and a row already stored keeps its name and description.
constexpr std::string_view kInsertHostGroup =
    "INSERT IGNORE INTO `groups` (id, name, description, icon, created_by, privacy, group_type, kind, is_official) "
    "VALUES (?, 'Qu3nzo', 'Parties officielles hébergées par Qu3nzo.', NULL, NULL, 'public', 'gaming', "
    "'community', 1)";
constexpr std::string_view kSelectHostPlace =
    "SELECT NULLIF(TRIM(last_city), '') AS city, NULLIF(TRIM(last_country_code), '') AS country FROM users WHERE id "
    "= ? LIMIT 1";
// The twelve placeholders are bound by position in write_party, the country before the city. The
// coordinates are written as NULL, whatever place is known.
constexpr std::string_view kInsertParty =
    "INSERT INTO group_parties (group_id, party_type, host_user_id, title, game_slug, capacity, connection_info, "
    "description, visibility, public_code, location_country, location_city, location_latitude, location_longitude) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL)";
constexpr std::string_view kInsertHostMember =
    "INSERT IGNORE INTO group_party_members (party_id, user_id) VALUES (?, ?)";
constexpr std::string_view kSelectHostDisplay =
    "SELECT u.username, NULLIF(TRIM(COALESCE(u.nickname, '')), '') AS nickname, NULLIF(TRIM(COALESCE(u.avatar_url, "
    "'')), '') AS avatar_url FROM users u WHERE u.id = ? LIMIT 1";
// A user may have several profile rows: the latest updated one counts, and the higher id settles
// equal times.
constexpr std::string_view kSelectHostStyle =
    "SELECT username_style FROM user_profiles FORCE INDEX (idx_user_profiles_user) WHERE user_id = ? ORDER BY "
    "updated_at DESC, id DESC LIMIT 1";

// What the arguments say, checked before the session and the database.
struct PartyRequest {
    std::string group_id;
    std::string kind;
    std::string title;
    std::optional<std::string> game_text;  // the argument, trimmed and ASCII lower-cased
    // Empty means that no limit was asked for; a matchmaking request has a value once checked.
    std::optional<std::int32_t> capacity;
    // Replaces the membership and allowed-kind checks with the creation of the group's row, and
    // lets a public party go without a game.
    bool host_group = false;
};

// One game open to matchmaking, under up to two slugs; an empty slot is unused. The default
// capacity goes through `accepts` like a given one, so it must satisfy that rule (10 for the first
// entry, 8 for the second), or a request without a capacity would be refused.
struct MatchmakingGame {
    std::string_view slugs[2];
    std::int32_t default_capacity;
    bool (*accepts)(std::int32_t);
    const char* refusal;
};
constexpr MatchmakingGame kMatchmakingGames[] = {
    {{"cs2", "counter-strike-2"},
     10,
     [](std::int32_t c) { return c == 6 || c == 10; },
     "Capacité Counter-Strike 2 : 3v3 (6) ou 5v5 (10 joueurs)."},
    {{"rocket-league", ""},
     8,
     [](std::int32_t c) { return c >= 2 && c <= 8; },
     "Capacité Rocket League : 2 à 8 joueurs max."},
};

// The comparison is exact, so the text must be lower-cased already: "cs2" finds the first entry,
// "CS2" none. The pointer leads into the static table and stays valid after the call.
const MatchmakingGame* matchmaking_game(const std::optional<std::string>& game) {
    if (!game || game->empty()) return nullptr;
    for (const auto& entry : kMatchmakingGames)
        for (auto slug : entry.slugs)
            if (!slug.empty() && slug == *game) return &entry;
    return nullptr;
}

[[noreturn]] void kind_not_open(std::string_view kind) {
    fail("Type de partie « {} » pas encore disponible.", kind);
}

// The order of the checks decides which refusal a request with several mistakes gets: group, kind
// (with the matchmaking game), title, capacity.
PartyRequest check_request(std::string_view raw_group, std::string_view raw_kind, std::string_view raw_title,
                           const std::optional<std::string>& raw_game, std::optional<std::int32_t> capacity) {
    PartyRequest request;
    request.group_id = std::string(trim_ws(raw_group));
    if (request.group_id.empty()) fail("Groupe manquant");
    request.host_group = is_party_host_group(request.group_id);
    request.kind = to_lower_ascii(trim_ws(raw_kind));
    if (raw_game) request.game_text = to_lower_ascii(trim_ws(*raw_game));
    // For the other kinds this stays null even when the text names a listed game, so the general
    // range applies to them: capacity 7 for "cs2" is refused in matchmaking, but is within 2-256
    // for a tournament.
    const auto* game = request.kind == "matchmaking" ? matchmaking_game(request.game_text) : nullptr;
    if (!is_party_kind(request.kind) || (request.kind == "matchmaking" && !game)) kind_not_open(request.kind);
    request.title = std::string(trim_ws(raw_title));
    if (request.title.empty() || utf8_length(request.title) > kMaxTitle) fail("Titre obligatoire (1-120 caractères).");
    if (game) {
        request.capacity = capacity.value_or(game->default_capacity);
        if (!game->accepts(*request.capacity)) fail(game->refusal);
    } else {
        if (capacity && (*capacity < 2 || *capacity > 256)) fail("Capacité hors limites (2-256).");
        request.capacity = capacity;
    }
    return request;
}

// Compared with a size in bytes, which equals the number of characters here because only ASCII
// passes.
constexpr std::size_t kMaxGameSlug = 64;

// Decides whether the caller's text can stand as the game slug: "counter-strike-2" passes, "rocket
// league" does not because of its space. The ranges are written out so that the result does not
// depend on the locale.
bool is_slug_text(std::string_view text) {
    if (text.empty() || text.size() > kMaxGameSlug) return false;
    for (char c : text) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Folds absent, empty and blank text into one case, so that callers test for a value once.
std::optional<std::string> optional_trimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto trimmed = trim_ws(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

struct HostPlace {
    std::optional<std::string> city;
    std::optional<std::string> country;
};

HostPlace read_host_place(Ctx& ctx, std::int32_t caller) {
    // Two levels of optional: the outer one is empty when the read failed, the inner one when the
    // user has no row. Either way the party is created without a place.
    const auto row = best_effort(kLog, "host place", [&] { return ctx.db().query_one(kSelectHostPlace, caller); });
    if (!row || !*row) return {};
    HostPlace place;
    // The columns are CHAR(2) and VARCHAR(120): a longer value would fail the insert.
    place.country = opt_str_or_none(**row, "country");
    // Dropped rather than cut, since a shortened code could name another country; a shortened city
    // still reads as one.
    if (place.country && place.country->size() > 2) place.country.reset();
    if (auto city = opt_str_or_none(**row, "city")) place.city = std::string(utf8_prefix(*city, 120));
    return place;
}

// Inserts the party row and the host's membership, then gives the party its
// default channel and roles, all on one connection in one transaction: a
// party never stays without its host. The channel and role steps are side
// work: their failure leaves the party without them, as a later listing
// repairs.
std::int64_t write_party(Ctx& ctx, GroupParty& party, std::int32_t caller, bool chat_ready, bool roles_ready) {
    // The search's tables, which the transaction writes, made before it opens.
    db_step("index party", [&] { ensure_search_index(ctx); });
    // Left only by the return or by an exception. Each attempt begins its own transaction, and
    // `continue` abandons the previous one uncommitted.
    for (int attempt = 1;; ++attempt) {
        auto tx = ctx.db().begin();
        std::uint64_t party_id = 0;
        try {
            party_id = tx->exec(kInsertParty, party.group_id, party.party_type, caller, party.title, party.game_slug,
                                party.capacity, party.connection_info, party.description, party.visibility,
                                party.public_code, party.location_country, party.location_city)
                           .last_insert_id;
        } catch (const db::DbError& e) {
            // Two creations drew the same code between the check and the insert.
            if (e.is_duplicate_key() && attempt < kInsertAttempts) {
                // Written into the caller's record, so that the answer carries the code that was
                // stored and not the one first drawn.
                party.public_code = draw_party_code();
                continue;
            }
            kDbLog.warn("INSERT group_parties: {}", e.what());
            fail("INSERT group_parties: {}", e.what());
        }
        const auto id = static_cast<std::int64_t>(party_id);
        // Not best effort, unlike the channel and roles below: a failure here leaves before the
        // commit, and the party row goes with it.
        db_step("INSERT host member", [&] { tx->exec(kInsertHostMember, id, caller); });
        db_step("index party", [&] { index_party_for_search(ctx, *tx, id); });
        // Runs on the transaction's own connection because the party row is not committed yet and
        // another connection would not see it. Without the tables the step is skipped, as it
        // expects them to exist.
        if (chat_ready) best_effort(kLog, "default channel", [&] { ensure_default_party_channel(*tx, id); });
        if (roles_ready) best_effort(kLog, "default roles", [&] { seed_default_party_roles(*tx, id, caller); });
        db_step("COMMIT party", [&] { tx.commit(); });
        return id;
    }
}

// Called once the party is committed. The two reads fail separately: one that finds nothing or
// cannot be read leaves its fields as they were, and the other still fills its own.
void fill_host_display(Ctx& ctx, GroupParty& party, std::int32_t caller) {
    ensure_username_style_column(ctx);
    auto conn = ctx.db().acquire();
    const auto user = best_effort(kLog, "host display", [&] { return conn->query_one(kSelectHostDisplay, caller); });
    if (user && *user) {
        party.host_pseudo = str_or(**user, "username");
        party.host_nickname = opt_str_or_none(**user, "nickname");
        party.host_avatar_url = opt_str_or_none(**user, "avatar_url");
    }
    const auto style = best_effort(kLog, "host style", [&] { return conn->query_one(kSelectHostStyle, caller); });
    if (style && *style) party.host_username_style = opt_str_or_none(**style, "username_style");
}

// The arguments are checked before the session: the token is read first,
// then the other keys, then the request, then the session.
struct PartyCreateArgs {
    SessionToken token;
    std::string group_id;
    std::string party_type;
    std::string title;
    std::optional<std::string> game_slug;
    std::optional<std::int32_t> capacity;
    std::optional<std::string> connection_info;
    std::optional<std::string> description;
    std::optional<std::string> visibility;
};
constexpr std::string_view record_name(const PartyCreateArgs*) {
    return "PartyCreateArgs";
}
template <typename V, typename R>
requires same_record<R, PartyCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    // These camelCase strings are the keys the caller sends; the members can be renamed freely,
    // the strings cannot.
    v.field("groupId", r.group_id);
    v.field("partyType", r.party_type);
    v.field("title", r.title);
    v.field("gameSlug", r.game_slug);
    v.field("capacity", r.capacity);
    v.field("connectionInfo", r.connection_info);
    v.field("description", r.description);
    v.field("visibility", r.visibility);
}

GroupParty group_party_create(Ctx& ctx, const Caller&, const PartyCreateArgs& r) {
    const auto& raw_connection = r.connection_info;
    const auto& raw_description = r.description;
    const auto& raw_visibility = r.visibility;

    const auto request = check_request(r.group_id, r.party_type, r.title, r.game_slug, r.capacity);
    const auto caller = require_session(ctx, r.token);
    ctx.require_db();
    ensure_party_tables(ctx);

    if (request.host_group) {
        db_step("ensure_quenzo_host_group", [&] { ctx.db().exec(kInsertHostGroup, kPartyHostGroupId); });
    } else {
        // Membership is asked first, so someone outside the group gets that refusal and not the
        // state of the group's settings.
        require_group_member(ctx, request.group_id, caller);
        if (!party_kind_allowed(load_party_flags(ctx, request.group_id), request.kind))
            fail("Ce type de partie est désactivé pour ce groupe.");
    }
    // A sanction that cannot be read counts as in force.
    if (has_active_sanction(ctx, "party", request.group_id, caller)) fail(kPartyBanned);
    // Holds in the host group too, where the membership check was skipped.
    if (request.kind == "tournament" && !is_group_admin(ctx, request.group_id, caller))
        fail("Création de tournoi réservée aux admins du groupe.");

    GroupParty party;
    party.group_id = request.group_id;
    party.party_type = request.kind;
    party.host_user_id = caller;
    party.title = request.title;
    party.capacity = request.capacity;
    // The host, whom write_party adds. The count is not among the inserted columns; it only serves
    // the answer.
    party.current_count = 1;
    // Text that is absent or not a slug is not refused: the group's own games take its place. A
    // matchmaking game always passes, since it matched a slug of the table.
    if (request.game_text && is_slug_text(*request.game_text)) {
        party.game_slug = request.game_text;
    } else {
        party.game_slug = group_game_slugs(ctx, request.group_id);
    }
    if (auto connection = optional_trimmed(raw_connection))
        party.connection_info = strip_controls_truncate(*connection, kMaxConnectionInfo);
    // Tested after trimming, so an address made of spaces counts as missing.
    if ((request.kind == "dedicated" || request.kind == "dedicated_local") && !party.connection_info)
        fail("Adresse du serveur obligatoire (host:port ou IP).");
    if (auto description = optional_trimmed(raw_description)) party.description = clean_party_description(*description);
    // Only the exact word in lower case opens the party to the public; any other value keeps the
    // record's default visibility without an error.
    if (raw_visibility && trim_ws(*raw_visibility) == "public") {
        if (!party.game_slug && !request.host_group) fail("Une partie publique doit cibler un jeu (pas « Général »).");
        party.visibility = "public";
    }
    party.public_code = new_party_public_code(ctx);
    const auto place = read_host_place(ctx, caller);
    party.location_city = place.city;
    party.location_country = place.country;

    // Tables are made before write_party opens its transaction, because MySQL commits an open
    // transaction implicitly when it runs a CREATE or ALTER TABLE. A failure only turns the flag
    // false.
    const bool chat_ready = best_effort(kLog, "party chat tables", [&] { ensure_party_chat_tables(ctx); });
    const bool roles_ready = best_effort(kLog, "party roles tables", [&] { ensure_party_roles_tables(ctx); });
    party.id = write_party(ctx, party, caller, chat_ready, roles_ready);
    fill_host_display(ctx, party, caller);
    return party;
}

}  // namespace

const ModuleDescriptor& party_creation_module() {
    // Needs::None leaves the session to the command itself, which is what lets a wrong argument be
    // answered before a missing session.
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_party_create", .fn = bind<group_party_create>(), .needs = Needs::None},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_party_tables", ensure_party_tables},
                                                   {"ensure_party_group_slug_column", ensure_party_group_slug_column}};
    static constexpr ModuleDescriptor kModule{"party_creation", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
