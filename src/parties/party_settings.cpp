#include "parties/party_settings.hpp"

#include <optional>
#include <string>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_records.hpp"
#include "parties/party_tables.hpp"
#include "search/name_writes.hpp"
#include "search/tables.hpp"

namespace qzn {

namespace {

constexpr std::size_t kTitleLimit = 120;
constexpr std::int32_t kCapacityMax = 256;
constexpr std::size_t kLobbyLimit = 120;

constexpr std::string_view kSelectGame = "SELECT game_slug FROM group_parties WHERE id = ? LIMIT 1";
// One statement for every combination of fields: each flag says whether its
// field is written, so a call changes only what it names.
constexpr std::string_view kUpdateParty =
    "UPDATE group_parties SET title = IF(?, ?, title), description = IF(?, ?, description), capacity = IF(?, ?, "
    "capacity), visibility = IF(?, ?, visibility) WHERE id = ?";
constexpr std::string_view kSetLobby = "UPDATE group_parties SET join_code = ?, join_password = ? WHERE id = ?";

// One field of the update: absent leaves the column alone; present may still
// hold NULL (no description, no limit).
template <typename T>
struct FieldChange {
    bool given = false;
    std::optional<T> value;
};

std::string checked_title(std::string_view text) {
    const auto trimmed = trim_ws(text);
    if (trimmed.empty() || utf8_length(trimmed) > kTitleLimit) fail("Titre obligatoire (1-120 caractères).");
    return std::string(trimmed);
}

// Trimmed and cleaned as at creation; nothing when empty.
std::optional<std::string> cleaned_description(std::string_view text) {
    const auto trimmed = trim_ws(text);
    if (trimmed.empty()) return std::nullopt;
    return clean_party_description(trimmed);
}

// 0 or less is no limit; 2 to 256 is kept.
std::optional<std::int32_t> checked_capacity(std::int32_t value) {
    if (value <= 0) return std::nullopt;
    if (value == 1 || value > kCapacityMax) fail("Capacité hors limites (2-256, ou 0 = illimité).");
    return value;
}

std::string checked_visibility(std::string_view text, bool has_game) {
    const auto trimmed = trim_ws(text);
    if (trimmed == "group") return "group";
    if (trimmed == "public") {
        if (!has_game) fail("Une partie publique doit cibler un jeu.");
        return "public";
    }
    fail("Visibilité invalide « {} ».", trimmed);
}

struct PartyUpdateArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::int32_t> capacity;
    std::optional<std::string> visibility;
};
constexpr std::string_view record_name(const PartyUpdateArgs*) {
    return "PartyUpdateArgs";
}
template <typename V, typename R>
requires same_record<R, PartyUpdateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("title", r.title);
    v.field("description", r.description);
    v.field("capacity", r.capacity);
    v.field("visibility", r.visibility);
}

GroupParty group_party_update(Ctx& ctx, const Caller& me, const PartyUpdateArgs& r) {
    const auto party_id = r.party_id;
    const auto& title_arg = r.title;
    const auto& description_arg = r.description;
    const auto& capacity_arg = r.capacity;
    const auto& visibility_arg = r.visibility;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_tables(ctx);
    if (!is_party_host_or_admin(ctx, party_id, caller)) fail("Réservé au host ou aux admins de la partie.");
    const auto game_row = db_step("SELECT party", [&] { return ctx.db().query_one(kSelectGame, party_id); });
    if (!game_row) fail(kPartyNotFound);
    const auto game = opt_str_or_none(*game_row, "game_slug");
    const bool has_game = game && !game->empty();

    FieldChange<std::string> title, description, visibility;
    FieldChange<std::int32_t> capacity;
    if (title_arg) title = {true, checked_title(*title_arg)};
    if (description_arg) description = {true, cleaned_description(*description_arg)};
    if (capacity_arg) capacity = {true, checked_capacity(*capacity_arg)};
    if (visibility_arg) visibility = {true, checked_visibility(*visibility_arg, has_game)};

    if (title.given || description.given || capacity.given || visibility.given) {
        // The title and the visibility decide what the search index holds
        // for the party: it follows in the same transaction, the search's
        // tables made before it opens.
        if (title.given || visibility.given) db_step("UPDATE party", [&] { ensure_search_index(ctx); });
        db_transaction_step("UPDATE party", [&] {
            auto tx = ctx.db().begin();
            tx->exec(kUpdateParty, title.given, title.value, description.given, description.value, capacity.given,
                     capacity.value, visibility.given, visibility.value, party_id);
            if (title.given || visibility.given) index_party_for_search(ctx, *tx, party_id);
            tx.commit();
        });
    }
    return load_party(ctx, caller, party_id);
}

// An absent or blank value is none; a present one is trimmed.
std::optional<std::string> lobby_value(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto trimmed = trim_ws(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

struct LobbyJoinIdArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::optional<std::string> join_code;
    std::optional<std::string> join_password;
};
constexpr std::string_view record_name(const LobbyJoinIdArgs*) {
    return "LobbyJoinIdArgs";
}
template <typename V, typename R>
requires same_record<R, LobbyJoinIdArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("joinCode", r.join_code);
    v.field("joinPassword", r.join_password);
}

GroupParty matchmaking_lobby_set_join_id(Ctx& ctx, const Caller& me, const LobbyJoinIdArgs& r) {
    const auto party_id = r.party_id;
    const auto code = lobby_value(r.join_code);
    const auto password = lobby_value(r.join_password);
    const auto caller = me.user_id;
    ctx.require_db();
    if (!is_party_host_or_admin(ctx, party_id, caller)) fail("Réservé à l'hôte de la partie.");
    if (code && utf8_length(*code) > kLobbyLimit) fail("Nom de lobby trop long (max 120).");
    if (password && utf8_length(*password) > kLobbyLimit) fail("Mot de passe trop long (max 120).");
    db_step("update join id", [&] { ctx.db().exec(kSetLobby, code, password, party_id); });
    return load_party(ctx, caller, party_id);
}

}  // namespace

const ModuleDescriptor& party_settings_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_party_update", .fn = bind<group_party_update>(), .needs = Needs::Session},
        {.name = "matchmaking_lobby_set_join_id", .fn = bind<matchmaking_lobby_set_join_id>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"party_settings", kCommands};
    return kModule;
}

}  // namespace qzn
