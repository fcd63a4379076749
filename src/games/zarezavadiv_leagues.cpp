/*
 * Opens leagues and puts clubs into them. Creation draws join codes until one can be inserted; it
 * makes no club for the host, who joins like anyone else. Both ways of joining lock the league
 * row, check status and room under that lock, then hand over to insert_club, which writes the club
 * and its squad in the same transaction. The league lock is what keeps the club count right, so
 * any new way in has to take it before counting. The answer to a join is built from the written
 * values rather than read back.
 */
#include "games/zarezavadiv_leagues.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "games/common.hpp"
#include "games/zarezavadiv_squads.hpp"
#include "games/zarezavadiv_store.hpp"

namespace qzn::zarezavadiv {

namespace {

// Applies to league and club names alike, in characters and not bytes.
constexpr std::size_t kNameLimit = 64;
constexpr std::int32_t kMinCapacity = 2;
constexpr std::int32_t kMaxCapacity = 20;
// Upper bound on code draws per creation. A draw is used up both by a code found in use and by a
// lost race at the insert.
constexpr int kCodeDraws = 12;
constexpr int kRandomJoinAttempts = 6;
// In cents: every club starts with 10,000,000 euros and a ticket price of 15 euros. joined_club
// repeats both amounts in its answer, so they must stay the ones insert_club writes.
constexpr std::int64_t kStartBudgetCents = 1'000'000'000;
constexpr std::int64_t kStartTicketCents = 1500;

// Name of the unique key on the league code. The creation loop retries only on a duplicate
// reported for this key, so renaming the key in the schema without changing it here would turn a
// retry into an error.
constexpr std::string_view kCodeKey = "uniq_kl_code";
constexpr std::string_view kAlreadyInLeague = "Tu as déjà un club dans cette ligue.";

// Leagues that are done are left out, in line with the lookup by code, which ignores them too.
constexpr std::string_view kCodeInUse = "SELECT COUNT(*) FROM kopa_leagues WHERE code = ? AND status <> 'done'";
constexpr std::string_view kInsertLeague =
    "INSERT INTO kopa_leagues (code, host_user, name, status, season_no, max_clubs) VALUES (?, ?, ?, 'open', 1, ?)";
// FOR UPDATE makes joins of one league take turns. Should several unfinished leagues match, the
// newest wins.
constexpr std::string_view kLockLeagueByCode =
    "SELECT id, status, max_clubs FROM kopa_leagues WHERE code = ? AND status <> 'done' ORDER BY id DESC LIMIT 1 "
    "FOR UPDATE";
constexpr std::string_view kCountMine = "SELECT COUNT(*) FROM kopa_clubs WHERE league_id = ? AND user_id = ?";
constexpr std::string_view kCountClubs = "SELECT COUNT(*) FROM kopa_clubs WHERE league_id = ?";
constexpr std::string_view kInsertClub =
    "INSERT INTO kopa_clubs (league_id, user_id, name, budget_cents, ticket_price_cents) VALUES (?, ?, ?, ?, ?)";
// Candidates are open, have fewer clubs than max_clubs and hold no club of the caller. Nothing is
// locked here, so the result is only a proposal that the join checks again.
constexpr std::string_view kDrawOpenLeague =
    "SELECT l.id FROM kopa_leagues l WHERE l.status = 'open' AND (SELECT COUNT(*) FROM kopa_clubs c WHERE "
    "c.league_id = l.id) < l.max_clubs AND NOT EXISTS ( SELECT 1 FROM kopa_clubs c2 WHERE c2.league_id = l.id AND "
    "c2.user_id = ?) ORDER BY RAND() LIMIT 1";
constexpr std::string_view kLockLeagueById =
    "SELECT status, max_clubs FROM kopa_leagues WHERE id = ? LIMIT 1 FOR UPDATE";

std::string check_league_name(std::string_view typed) {
    const auto name = std::string(trim_ws(typed));
    if (name.empty()) fail("Donne un nom à la ligue.");
    if (utf8_length(name) > kNameLimit) fail("Nom de ligue trop long (64 max).");
    return name;
}

std::string check_club_name(std::string_view typed) {
    const auto name = std::string(trim_ws(typed));
    if (name.empty()) fail("Donne un nom à ton club.");
    if (utf8_length(name) > kNameLimit) fail("Nom de club trop long (64 max).");
    return name;
}

// An absent size means 20, and others are pulled into range: 1 becomes 2 and 50 becomes 20. The
// clamp works on 64 bits before the narrowing; the other way round, 4294967298 would wrap to 2
// instead of giving 20.
std::int32_t clamp_capacity(std::optional<std::int64_t> asked) {
    if (!asked) return kMaxCapacity;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(*asked, kMinCapacity, kMaxCapacity));
}

std::int64_t count_of(db::Connection& conn, std::string_view label, std::string_view sql, std::int64_t league_id) {
    // COUNT(*) without GROUP BY answers one row even when nothing matches, so the result is used
    // without a test for a missing row.
    return db_step(label, [&] { return conn.query_one(sql, league_id)->i64(0); });
}

// Inserts the club and its squad inside the join's transaction.
std::int64_t insert_club(Ctx& ctx, db::Connection& tx, std::int64_t league_id, std::int32_t user_id,
                         const std::string& name) {
    // A random join draws its league before taking the lock: another join
    // of the caller at the same moment may have made his club there since,
    // which the one-club-per-league key refuses.
    const auto inserted = unique_step(
        "INSERT club",
        [&] { return tx.exec(kInsertClub, league_id, user_id, name, kStartBudgetCents, kStartTicketCents); },
        []() -> db::ExecResult { fail(std::string(kAlreadyInLeague)); });
    const auto club_id = static_cast<std::int64_t>(inserted.last_insert_id);
    // The squad goes through the same transaction as the club, so a failure here keeps the club
    // from being committed without players.
    generate_squad(tx, club_id, kopa_random(ctx));
    return club_id;
}

// The answer of a join, filled from what was just written.
ClubDTO joined_club(db::Connection& conn, std::int64_t club_id, std::int64_t league_id, std::int32_t user_id,
                    const std::string& name) {
    // Only the owner's card is read from the database. Fields not set below keep ClubDTO's
    // defaults, so a column added to kInsertClub needs its value here as well.
    auto card = load_player_card(conn, user_id);
    ClubDTO club;
    club.id = club_id;
    club.league_id = league_id;
    club.user_id = user_id;
    club.manager = std::move(card.pseudo);
    club.avatar_url = std::move(card.avatar_url);
    club.name = name;
    club.budget_cents = kStartBudgetCents;
    club.ticket_price_cents = kStartTicketCents;
    club.is_me = true;
    return club;
}

}  // namespace

LeagueDTO kopa_create_league(Ctx& ctx, const Caller& me, const CreateLeagueArgs& r) {
    const auto user_id = me.user_id;
    const auto name = check_league_name(r.name);
    const auto capacity = clamp_capacity(r.max_clubs);
    ensure_kopa_tables(ctx);
    auto conn = ctx.db().acquire();
    auto& random = kopa_random(ctx);
    for (int draw = 0; draw < kCodeDraws; ++draw) {
        const auto code = draw_league_code(random);
        const auto in_use = db_step("code unique check", [&] { return conn->query_one(kCodeInUse, code)->i64(0); });
        // Skips the insert for a code that is already known to be taken.
        if (in_use > 0) continue;
        // The unique key holds every league's code, a finished one's too,
        // which the check lets through; another creator may also have drawn
        // the same code at the same moment. Either way the draw is spent.
        const auto inserted = db_step("INSERT league", [&]() -> std::optional<db::ExecResult> {
            try {
                return conn->exec(kInsertLeague, code, user_id, name, capacity);
            } catch (const db::DbError& e) {
                // Turns a lost race for the code into an empty result, which makes the loop draw
                // again. Other database errors are rethrown and end the creation, since a new code
                // would not cure them.
                if (is_duplicate_on(e, kCodeKey)) return std::nullopt;
                throw;
            }
        });
        if (!inserted) continue;
        const auto league = load_league(*conn, static_cast<std::int64_t>(inserted->last_insert_id));
        return build_league_dto(*conn, league, user_id);
    }
    // Reached only when all 12 draws were spent.
    fail("Impossible de générer un code unique, réessaie");
}

ClubDTO kopa_join_league(Ctx& ctx, const Caller& me, const JoinLeagueArgs& r) {
    const auto user_id = me.user_id;
    // The parsed code is optional, and its absence is reported only further down, so a bad club
    // name is the error the caller sees first when both are wrong.
    const auto code = read_typed_room_code(r.code);
    const auto name = check_club_name(r.club_name);
    ensure_kopa_tables(ctx);
    ensure_count_guards(ctx);
    // A text that cannot be a code names no league; it never reaches the
    // database, whose accent-blind comparison could match it with a real one.
    if (!code) fail("Aucune ligue avec ce code.");
    auto conn = ctx.db().acquire();
    std::int64_t league_id = 0;
    std::int64_t club_id = 0;
    {
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        // From here to the commit a second join by the same code waits. With 19 of 20 places
        // taken, the first gets the last place and the second then counts 20 and is refused.
        auto row = db_step("SELECT league by code", [&] { return tx->query_one(kLockLeagueByCode, *code); });
        if (!row) fail("Aucune ligue avec ce code.");
        league_id = i64_or(*row, "id", 0);
        if (str_or(*row, "status") != "open") fail("Cette ligue a déjà démarré sa saison.");
        // Both join paths do this after the league row is locked and before the clubs are counted;
        // keep that order.
        write_count_guard(*tx, "kopa_league_clubs", league_id);
        const auto max_clubs = i32_or(*row, "max_clubs", 20);
        // Gives the plain answer for a caller who already has a club here; the key handled in
        // insert_club backs it up.
        const auto mine =
            db_step("membership check", [&] { return tx->query_one(kCountMine, league_id, user_id)->i64(0); });
        if (mine > 0) fail(std::string(kAlreadyInLeague));
        if (count_of(*tx, "COUNT clubs", kCountClubs, league_id) >= max_clubs)
            fail("Ligue complète ({} clubs max).", max_clubs);
        club_id = insert_club(ctx, *tx, league_id, user_id, name);
        db_step("commit tx", [&] { tx.commit(); });
    }
    return joined_club(*conn, club_id, league_id, user_id, name);
}

ClubDTO kopa_join_random(Ctx& ctx, const Caller& me, const JoinRandomArgs& r) {
    const auto user_id = me.user_id;
    const auto name = check_club_name(r.club_name);
    ensure_kopa_tables(ctx);
    ensure_count_guards(ctx);
    auto conn = ctx.db().acquire();
    for (int attempt = 0; attempt < kRandomJoinAttempts; ++attempt) {
        auto drawn = db_step("SELECT ligue aléatoire", [&] { return conn->query_one(kDrawOpenLeague, user_id); });
        // An empty draw ends the search at once, since another attempt would run the same query.
        // Attempts are meant for leagues lost between draw and lock.
        if (!drawn) fail("Aucune ligue ouverte à rejoindre pour le moment. Crée la tienne !");
        const auto league_id = i64_or(*drawn, "id", 0);
        // Declared inside the loop, so each continue below destroys the uncommitted transaction
        // before the next draw uses the same connection.
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        // The draw ran before the lock: the league may have started or
        // filled since, and another draw is made then.
        auto row = db_step("SELECT league", [&] { return tx->query_one(kLockLeagueById, league_id); });
        if (!row || str_or(*row, "status") != "open") continue;
        write_count_guard(*tx, "kopa_league_clubs", league_id);
        // Counted again under the lock, because the draw's own count may be out of date by now.
        if (count_of(*tx, "COUNT clubs", kCountClubs, league_id) >= i32_or(*row, "max_clubs", 20)) continue;
        // A duplicate club makes this fail outright rather than move on to another league.
        const auto club_id = insert_club(ctx, *tx, league_id, user_id, name);
        db_step("commit tx", [&] { tx.commit(); });
        return joined_club(*conn, club_id, league_id, user_id, name);
    }
    fail("Les ligues se sont remplies, réessaie ou crée la tienne.");
}

}  // namespace qzn::zarezavadiv
