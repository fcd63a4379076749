#include "parties/party_settings.hpp"

#include <optional>
#include <string>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_records.hpp"
#include "parties/party_tables.hpp"

namespace qzn {

namespace {

constexpr std::size_t kTitleLimit = 120;
constexpr std::size_t kDescriptionLimit = 500;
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

// A control character (U+0000 to U+001F, U+007F to U+009F) as its UTF-8
// bytes: one byte below 0x20 or 0x7F, or 0xC2 followed by 0x80 to 0x9F.
bool is_control(std::string_view character) {
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) return lead <= 0x1F || lead == 0x7F;
    return character.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F;
}

// Trimmed, without control characters other than the line feed, at most 500
// characters; nothing when empty.
std::optional<std::string> cleaned_description(std::string_view text) {
    const auto trimmed = trim_ws(text);
    if (trimmed.empty()) return std::nullopt;
    std::string out;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < trimmed.size() && kept < kDescriptionLimit;) {
        auto character = utf8_prefix(trimmed.substr(i), 1);
        if (character.empty()) character = trimmed.substr(i, 1);
        i += character.size();
        if (character != "\n" && is_control(character)) continue;
        out += character;
        ++kept;
    }
    return out;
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

json group_party_update(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    const auto title_arg = a.opt_str("title");
    const auto description_arg = a.opt_str("description");
    const auto capacity_arg = a.opt_i32("capacity");
    const auto visibility_arg = a.opt_str("visibility");
    const auto caller = require_session(ctx, token);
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
        db_step("UPDATE party", [&] {
            ctx.db().exec(kUpdateParty, title.given, title.value, description.given, description.value, capacity.given,
                          capacity.value, visibility.given, visibility.value, party_id);
        });
    }
    return group_party_json(load_party(ctx, caller, party_id));
}

// An absent or blank value is none; a present one is trimmed.
std::optional<std::string> lobby_value(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto trimmed = trim_ws(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

json matchmaking_lobby_set_join_id(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    const auto code = lobby_value(a.opt_str("joinCode"));
    const auto password = lobby_value(a.opt_str("joinPassword"));
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    if (!is_party_host_or_admin(ctx, party_id, caller)) fail("Réservé à l'hôte de la partie.");
    if (code && utf8_length(*code) > kLobbyLimit) fail("Nom de lobby trop long (max 120).");
    if (password && utf8_length(*password) > kLobbyLimit) fail("Mot de passe trop long (max 120).");
    db_step("update join id", [&] { ctx.db().exec(kSetLobby, code, password, party_id); });
    return group_party_json(load_party(ctx, caller, party_id));
}

}  // namespace

const ModuleDescriptor& party_settings_module() {
    static constexpr CommandBinding kCommands[] = {
        {"group_party_update", group_party_update},
        {"matchmaking_lobby_set_join_id", matchmaking_lobby_set_join_id},
    };
    static constexpr ModuleDescriptor kModule{"party_settings", kCommands};
    return kModule;
}

}  // namespace qzn
