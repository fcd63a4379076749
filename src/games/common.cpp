/*
 * Helpers shared by the games: drawing and reading codes, building the card that shows a player,
 * and guarding rows inside a transaction. Cards never fail on a database error: they fall back to
 * "#" and the user id, with a logged warning. The lock and ledger helpers let such errors through,
 * and their row locks last only as long as the caller's transaction.
 */
#include "games/common.hpp"

#include <algorithm>

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/random.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"games"};

// A blank avatar counts as none, and the most recently updated profile's avatar then takes its
// place.
constexpr std::string_view kSelectCard =
    "SELECT u.username AS pseudo, COALESCE(NULLIF(TRIM(u.avatar_url), ''), (SELECT up.avatar FROM user_profiles up "
    "WHERE up.user_id = u.id ORDER BY up.updated_at DESC, up.id DESC LIMIT 1)) AS avatar_url FROM users u WHERE "
    "u.id = ? LIMIT 1";
constexpr std::string_view kLockUser = "SELECT id FROM users WHERE id = ? FOR UPDATE";
constexpr std::string_view kLedgerHolds =
    "SELECT id FROM gems_ledger WHERE user_id = ? AND reason = ? AND ref_id = ? LIMIT 1 FOR UPDATE";

}  // namespace

// The alphabet must not be empty, since each character is drawn by an index below its size.
std::string draw_code(std::string_view alphabet, std::size_t length) {
    std::string code;
    code.reserve(length);
    for (std::size_t i = 0; i < length; ++i) code += alphabet[secure_random_below(alphabet.size())];
    return code;
}

std::string generate_room_code() {
    return draw_code(kRoomCodeAlphabet, kRoomCodeLength);
}

// Blank input fails outright, while a wrong length or a foreign character gives nullopt, so
// callers can tell the two apart.
std::optional<std::string> read_typed_room_code(std::string_view typed) {
    const auto trimmed = trim_ws(typed);
    if (trimmed.empty()) fail("Code manquant");
    std::string code(trimmed);
    std::transform(code.begin(), code.end(), code.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    if (code.size() != kRoomCodeLength || code.find_first_not_of(kRoomCodeAlphabet) != std::string::npos)
        return std::nullopt;
    return code;
}

std::string generate_quiz_code() {
    return draw_code(kQuizCodeAlphabet, kRoomCodeLength);
}

PlayerCard load_player_card(db::Connection& conn, std::int32_t user_id) {
    PlayerCard card{user_id, "#" + std::to_string(user_id), std::nullopt};
    try {
        auto row = conn.query_one(kSelectCard, user_id);
        if (!row) return card;
        // A null username keeps the "#42" style fallback.
        if (auto pseudo = row->opt_str("pseudo")) card.pseudo = *pseudo;
        card.avatar_url = row->opt_str("avatar_url");
    } catch (const db::DbError& e) {
        kLog.warn("player card {}: {}", user_id, e.what());
    }
    return card;
}

// The caller's query must alias its columns to `card_pseudo` and `card_avatar_url`.
PlayerCard player_card_from_row(const db::Row& row, std::int32_t user_id) {
    PlayerCard card{user_id, "#" + std::to_string(user_id), std::nullopt};
    if (auto pseudo = row.opt_str("card_pseudo")) card.pseudo = *pseudo;
    card.avatar_url = row.opt_str("card_avatar_url");
    return card;
}

PlayerCard load_player_card(Ctx& ctx, std::int32_t user_id) {
    // Covers `acquire` too, so having no connection still yields a card.
    try {
        auto conn = ctx.db().acquire();
        return load_player_card(*conn, user_id);
    } catch (const db::DbError& e) {
        kLog.warn("player card {}: {}", user_id, e.what());
        return PlayerCard{user_id, "#" + std::to_string(user_id), std::nullopt};
    }
}

void lock_user_rows(db::Connection& tx, std::vector<std::int32_t> user_ids) {
    std::erase_if(user_ids, [](std::int32_t id) { return id < 1; });
    // One common order keeps two transactions that lock the same users from deadlocking: {7, 0, 3,
    // 7} locks 3, then 7.
    std::sort(user_ids.begin(), user_ids.end());
    user_ids.erase(std::unique(user_ids.begin(), user_ids.end()), user_ids.end());
    for (auto id : user_ids) tx.query(kLockUser, id);
}

bool ledger_holds(db::Connection& tx, std::int32_t user_id, std::string_view reason, std::string_view ref_id) {
    return tx.query_one(kLedgerHolds, user_id, reason, ref_id).has_value();
}

}  // namespace qzn
