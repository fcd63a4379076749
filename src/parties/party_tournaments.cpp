#include "parties/party_tournaments.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "parties/party_access.hpp"
#include "parties/party_records.hpp"
#include "parties/party_tables.hpp"

namespace qzn {

namespace {

constexpr const char* kTournamentPartyNotFound = "Partie introuvable";
constexpr const char* kMatchNotFound = "Match introuvable";
constexpr const char* kAlreadyReported = "Score déjà reporté pour ce match.";

// One place of a round: two players, or one with a bye (decided at once).
struct Pairing {
    std::int32_t slot = 0;
    std::int32_t player_a = 0;
    std::optional<std::int32_t> player_b;
    std::optional<std::int32_t> winner_id;
};

// Whether the slots of a bracket are unique already: tables made by this
// version carry a unique index, those of older clients a plain one.
constexpr std::string_view kUniqueSlotExists =
    "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'group_party_matches' AND INDEX_NAME IN ('idx_match_party_round', 'uniq_match_party_round_slot') AND "
    "NON_UNIQUE = 0";
// A round is written once: a second writer of the same slot is refused.
constexpr std::string_view kAddUniqueSlot =
    "ALTER TABLE `group_party_matches` ADD UNIQUE INDEX `uniq_match_party_round_slot` (`party_id`, `round`, `slot`)";

constexpr std::string_view kLockParty =
    "SELECT group_id, party_type, host_user_id, status FROM group_parties WHERE id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kCountMatches = "SELECT COUNT(*) FROM group_party_matches WHERE party_id = ?";
// Members who joined in the same second keep the order of their ids.
constexpr std::string_view kPlayers =
    "SELECT user_id FROM group_party_members WHERE party_id = ? ORDER BY joined_at ASC, user_id ASC";
constexpr std::string_view kInsertMatch =
    "INSERT INTO group_party_matches (party_id, round, slot, player_a, player_b, winner_id) VALUES (?, ?, ?, ?, ?, ?)";
constexpr std::string_view kNamesHead = "SELECT id, username FROM users WHERE id IN (";

constexpr std::string_view kReadMatch =
    "SELECT m.party_id, m.round, m.player_a, m.player_b, m.winner_id, p.host_user_id, p.group_id FROM "
    "group_party_matches m JOIN group_parties p ON p.id = m.party_id WHERE m.id = ? LIMIT 1";
constexpr std::string_view kLockPartyRow = "SELECT id FROM group_parties WHERE id = ? FOR UPDATE";
constexpr std::string_view kLockMatchWinner = "SELECT winner_id FROM group_party_matches WHERE id = ? FOR UPDATE";
constexpr std::string_view kSetWinner =
    "UPDATE group_party_matches SET winner_id = ? WHERE id = ? AND winner_id IS NULL";
constexpr std::string_view kOpenInRound =
    "SELECT COUNT(*) FROM group_party_matches WHERE party_id = ? AND round = ? AND winner_id IS NULL";
constexpr std::string_view kRoundWinners =
    "SELECT winner_id FROM group_party_matches WHERE party_id = ? AND round = ? AND winner_id IS NOT NULL ORDER BY "
    "slot ASC";
constexpr std::string_view kEndParty = "UPDATE group_parties SET status = 'ended' WHERE id = ?";

constexpr std::string_view kPartyGroup = "SELECT group_id FROM group_parties WHERE id = ? LIMIT 1";
constexpr std::string_view kBracket =
    "SELECT m.id, m.round, m.slot, m.player_a, m.player_b, m.winner_id, ua.username AS pseudo_a, ub.username AS "
    "pseudo_b FROM group_party_matches m JOIN users ua ON ua.id = m.player_a LEFT JOIN users ub ON ub.id = "
    "m.player_b WHERE m.party_id = ? ORDER BY m.round ASC, m.slot ASC";

void ensure_bracket_tables(Ctx& ctx) {
    ensure_party_tables(ctx);
    ensure_once(ctx, "group_party_matches_unique_slot", [&] {
        auto conn = ctx.db().acquire();
        db_step("group_party_matches unique slot", [&] {
            auto row = conn->query_one(kUniqueSlotExists);
            if (row && row->i64(0) > 0) return;
            try {
                exec_schema_change(*conn, kAddUniqueSlot);
            } catch (const db::DbError& e) {
                // Rows doubled by older clients keep the index away; the
                // party lock still serialises this client's writes.
                if (!e.is_duplicate_key()) throw;
                kDbLog.warn("group_party_matches unique slot: {}", e.what());
            }
        });
    });
}

// Entries 2k and 2k+1 meet in slot k; an odd last entry has a bye.
std::vector<Pairing> pair_round(const std::vector<std::int32_t>& order) {
    std::vector<Pairing> out;
    for (std::size_t i = 0; i < order.size(); i += 2) {
        Pairing p;
        p.slot = static_cast<std::int32_t>(i / 2);
        p.player_a = order[i];
        if (i + 1 < order.size()) {
            p.player_b = order[i + 1];
        } else {
            p.winner_id = order[i];
        }
        out.push_back(p);
    }
    return out;
}

std::vector<std::int64_t> insert_round(db::Connection& tx, std::int64_t party_id, std::int32_t round,
                                       const std::vector<Pairing>& pairings) {
    std::vector<std::int64_t> ids;
    for (const auto& p : pairings) {
        ids.push_back(static_cast<std::int64_t>(
            tx.exec(kInsertMatch, party_id, round, p.slot, p.player_a, p.player_b, p.winner_id).last_insert_id));
    }
    return ids;
}

// The host, or an admin of the party's group (the party's own admins are not
// asked).
bool may_run_bracket(db::Connection& conn, std::int32_t host, std::string_view group_id, std::int32_t uid) {
    return host == uid || is_group_admin(conn, group_id, uid);
}

std::map<std::int32_t, std::string> player_names(Ctx& ctx, const std::vector<Pairing>& pairings) {
    std::set<std::int32_t> ids;
    for (const auto& p : pairings) {
        ids.insert(p.player_a);
        if (p.player_b) ids.insert(*p.player_b);
    }
    std::map<std::int32_t, std::string> names;
    best_effort(kDbLog, "tournament player names", [&] {
        std::vector<db::Value> values;
        for (auto id : ids) values.push_back(db::to_value(id));
        const auto sql = fmt::format("{}{})", kNamesHead, db::placeholder_list(ids.size()));
        for (const auto& row : ctx.db().query(sql, std::span<const db::Value>(values))) {
            names[row.i32(0)] = row.str(1);
        }
    });
    return names;
}

struct BracketMatch {
    std::int64_t id = 0;
    std::int64_t party_id = 0;
    std::int32_t round = 0;
    std::int32_t slot = 0;
    std::int32_t player_a = 0;
    std::string player_a_pseudo;
    std::optional<std::int32_t> player_b;
    std::optional<std::string> player_b_pseudo;
    std::optional<std::int32_t> winner_id;
};
constexpr std::string_view record_name(const BracketMatch*) {
    return "BracketMatch";
}
template <typename V, typename R>
requires same_record<R, BracketMatch>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("party_id", r.party_id);
    v.field("round", r.round);
    v.field("slot", r.slot);
    v.field("player_a", r.player_a);
    v.field("player_a_pseudo", r.player_a_pseudo);
    v.field("player_b", r.player_b);
    v.field("player_b_pseudo", r.player_b_pseudo);
    v.field("winner_id", r.winner_id);
}

struct ReportScoreArgs {
    SessionToken token;
    std::int64_t match_id = 0;
    std::int32_t winner_user_id = 0;
};
constexpr std::string_view record_name(const ReportScoreArgs*) {
    return "ReportScoreArgs";
}
template <typename V, typename R>
requires same_record<R, ReportScoreArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("matchId", r.match_id);
    v.field("winnerUserId", r.winner_user_id);
}

std::vector<BracketMatch> group_tournament_start(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto party_id = r.party_id;
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_bracket_tables(ctx);
    std::vector<Pairing> pairings;
    std::vector<std::int64_t> ids;
    db_transaction_step("INSERT match", [&] {
        auto tx = ctx.db().begin();
        auto party = db_step("SELECT party", [&] { return tx->query_one(kLockParty, party_id); });
        if (!party) fail(kTournamentPartyNotFound);
        if (str_or(*party, "party_type") != "tournament") fail("Cette partie n'est pas un tournoi.");
        if (str_or(*party, "status") != "open") fail("Tournoi déjà démarré ou fermé.");
        if (!may_run_bracket(*tx, i32_or(*party, "host_user_id"), str_or(*party, "group_id"), uid)) {
            fail("Réservé au host du tournoi ou aux admins du groupe.");
        }
        // A count that cannot be read stops the start: going on could draw a
        // second round 1.
        auto existing = db_step("SELECT matches", [&] { return tx->query_one(kCountMatches, party_id); });
        if (existing && existing->i64(0) > 0) fail("Round 1 déjà généré.");
        std::vector<std::int32_t> players;
        db_step("SELECT members", [&] {
            for (const auto& row : tx->query(kPlayers, party_id)) players.push_back(row.i32(0));
        });
        if (players.size() < 2) fail("Il faut au moins 2 joueurs inscrits pour démarrer.");
        pairings = pair_round(draw_tournament_order(std::move(players), party_id));
        ids = insert_round(*tx, party_id, 1, pairings);
        tx.commit();
    });
    const auto names = player_names(ctx, pairings);
    const auto name_of = [&](std::int32_t id) -> std::optional<std::string> {
        auto it = names.find(id);
        return it == names.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    std::vector<BracketMatch> out;
    out.reserve(pairings.size());
    for (std::size_t i = 0; i < pairings.size(); ++i) {
        const auto& p = pairings[i];
        out.push_back(BracketMatch{ids[i], party_id, 1, p.slot, p.player_a, name_of(p.player_a).value_or(""),
                                   p.player_b, p.player_b ? name_of(*p.player_b) : std::nullopt, p.winner_id});
    }
    return out;
}

// After a winner is stored: a completed round draws the next one from its
// winners in slot order, or ends the party when it was the final. Runs on the
// report's transaction; a failure here undoes the whole report, so a bracket
// is never left between two rounds and a failed read never ends the party.
void advance_bracket(db::Connection& tx, std::int64_t party_id, std::int32_t round) {
    auto open = tx.query_one(kOpenInRound, party_id, round);
    if (!open || open->i64(0) != 0) return;
    std::vector<std::int32_t> winners;
    for (const auto& row : tx.query(kRoundWinners, party_id, round)) winners.push_back(row.i32(0));
    if (winners.size() == 1) {
        tx.exec(kEndParty, party_id);
    } else if (winners.size() >= 2) {
        insert_round(tx, party_id, round + 1, pair_round(winners));
    }
}

Nothing group_tournament_report_score(Ctx& ctx, const Caller& me, const ReportScoreArgs& r) {
    const auto match_id = r.match_id;
    const auto winner = r.winner_user_id;
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_bracket_tables(ctx);
    auto match = db_step("SELECT match", [&] { return ctx.db().query_one(kReadMatch, match_id); });
    if (!match) fail(kMatchNotFound);
    const auto party_id = i64_or(*match, "party_id");
    const auto round = i32_or(*match, "round", 1);
    const auto player_a = i32_or(*match, "player_a");
    const auto player_b = opt_i32_or_none(*match, "player_b");
    if (opt_i32_or_none(*match, "winner_id")) fail(kAlreadyReported);
    {
        auto conn = ctx.db().acquire();
        if (!may_run_bracket(*conn, i32_or(*match, "host_user_id"), str_or(*match, "group_id"), uid)) {
            fail("Seul le host ou un admin peut reporter les scores.");
        }
    }
    if (winner != player_a && (!player_b || winner != *player_b)) {
        fail("Le gagnant doit être l'un des deux joueurs du match.");
    }
    db_transaction_step("UPDATE match winner", [&] {
        auto tx = ctx.db().begin();
        // The party's lock serialises the reports of one bracket: of two
        // reports that complete a round, the second sees the first's winner.
        if (!tx->query_one(kLockPartyRow, party_id)) fail(kMatchNotFound);
        auto current = tx->query_one(kLockMatchWinner, match_id);
        if (!current) fail(kMatchNotFound);
        if (!current->is_null(0)) fail(kAlreadyReported);
        if (tx->exec(kSetWinner, winner, match_id).affected_rows == 0) fail(kAlreadyReported);
        advance_bracket(*tx, party_id, round);
        tx.commit();
    });
    return nullptr;
}

std::vector<BracketMatch> group_tournament_matches(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto party_id = r.party_id;
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_bracket_tables(ctx);
    auto party = check_read(kDbLog, "tournament party", [&] { return ctx.db().query_one(kPartyGroup, party_id); });
    if (!party || !*party) fail(kTournamentPartyNotFound);
    // The players of the bracket read it even outside the group (a public
    // party, or one of the platform host group, which has no members).
    if (!is_party_member(ctx, party_id, uid)) require_group_member(ctx, str_or(**party, "group_id"), uid);
    const auto rows = db_step("SELECT matches", [&] { return ctx.db().query(kBracket, party_id); });
    std::vector<BracketMatch> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        out.push_back(BracketMatch{i64_or(row, "id"), party_id, i32_or(row, "round", 1), i32_or(row, "slot"),
                                   i32_or(row, "player_a"), str_or(row, "pseudo_a"), opt_i32_or_none(row, "player_b"),
                                   opt_str_or_none(row, "pseudo_b"), opt_i32_or_none(row, "winner_id")});
    }
    return out;
}

}  // namespace

std::vector<std::int32_t> draw_tournament_order(std::vector<std::int32_t> players, std::int64_t party_id) {
    const auto n = static_cast<std::uint64_t>(players.size());
    std::uint64_t state = (n * 2654435761ULL) ^ static_cast<std::uint64_t>(party_id);
    if (state == 0) state = 1;
    for (std::size_t i = players.size(); i-- > 1;) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto j = static_cast<std::size_t>((state >> 33) % (i + 1));
        std::swap(players[i], players[j]);
    }
    return players;
}

const ModuleDescriptor& party_tournaments_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_tournament_start", .fn = bind<group_tournament_start>(), .needs = Needs::Session},
        {.name = "group_tournament_report_score", .fn = bind<group_tournament_report_score>(), .needs = Needs::Session},
        {.name = "group_tournament_matches", .fn = bind<group_tournament_matches>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_party_bracket_tables", ensure_bracket_tables}};
    static constexpr ModuleDescriptor kModule{"party_tournaments", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
