/*
 * Four commands that take a group tournament through its entry phase: one creates it, three change
 * a party's entry. Creation checks its text and numbers, then the caller's rights in the group,
 * inserts the row and answers it as reloaded from the database. The entry commands share one path:
 * ids checked, tables ensured, transaction opened, tournament row locked, its state and the
 * party's host compared with the request, then one write and the commit. Each refusal leaves
 * through `fail` ahead of the commit, so the order of the checks decides which message the caller
 * reads.
 */
#include "competition/tournament_registration.hpp"

#include <array>
#include <string>

#include "competition/mm_solo_tables.hpp"
#include "competition/tournament_tables.hpp"
#include "core/binding.hpp"
#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"

namespace qzn {

namespace {

// The two messages below spell out the values of `kPlaces` and `kTeamSizes` by hand, so a change
// to either list has to be made here too.
constexpr const char* kBadPlaces = "max_participants doit être 4, 8, 16 ou 32.";
constexpr const char* kBadTeamSize = "team_size doit être 1, 2, 3 ou 5.";
constexpr const char* kNotAdmin = "Seul un owner ou staff du groupe peut créer un tournoi.";
constexpr const char* kBadIds = "tournament_id ou party_id invalide.";
constexpr const char* kRegistrationClosed = "Les inscriptions sont closes pour ce tournoi.";
constexpr const char* kPartyNotFound = "Party introuvable.";
constexpr const char* kNotHostRegister = "Seul l'hôte de la party peut inscrire au tournoi.";
constexpr const char* kWrongGame = "La party ne correspond pas au jeu du tournoi.";
constexpr const char* kAlreadyRegistered = "Cette party est déjà inscrite à ce tournoi.";
constexpr const char* kFull = "Le tournoi est complet.";
constexpr const char* kUnregisterClosed = "Désinscription impossible : le check-in a démarré.";
constexpr const char* kNotHostUnregister = "Seul l'hôte de la party peut la désinscrire.";
constexpr const char* kCheckinClosed = "Le check-in n'est pas ouvert.";
constexpr const char* kNotHostCheckin = "Seul l'hôte de la party peut valider le check-in.";
constexpr const char* kNotRegistered = "Cette party n'est pas inscrite ou déjà check-in.";

// Places count parties, not players: `kCountEntries` counts one row per party. With 8 places and a
// team size of 5, a full tournament holds 8 parties of at least 5 members each.
constexpr std::array<std::int32_t, 4> kPlaces = {4, 8, 16, 32};
constexpr std::array<std::int32_t, 4> kTeamSizes = {1, 2, 3, 5};

// The state is written out because the column's own default is 'draft', which registration
// refuses. The placeholders follow the argument order of the `exec` call in
// `tournament_v1_create`.
constexpr std::string_view kInsertTournament =
    "INSERT INTO tournaments (group_id, created_by, game, format, max_participants, team_size, state, starts_at) "
    "VALUES (?, ?, ?, ?, ?, ?, 'registration', ?)";
constexpr std::string_view kSelectFrom = "SELECT ";
constexpr std::string_view kFromTournamentById = " FROM tournaments WHERE id = ?";
// Joined from the shared column list so that the reloaded row carries the `_iso` aliases
// `tournament_from_row` reads.
constexpr std::string_view kReload = sql_join<kSelectFrom, kTournamentColumns, kFromTournamentById>;
// The tournament's row is locked for the rest of the transaction.
constexpr std::string_view kLockTournament =
    "SELECT game, team_size, max_participants, state FROM tournaments WHERE id = ? FOR UPDATE";
constexpr std::string_view kSelectParty = "SELECT host_user_id, game_slug FROM group_parties WHERE id = ?";
constexpr std::string_view kCountMembers = "SELECT COUNT(*) FROM group_party_members WHERE party_id = ?";
constexpr std::string_view kCountEntry =
    "SELECT COUNT(*) FROM tournament_participants WHERE tournament_id = ? AND party_id = ?";
constexpr std::string_view kCountEntries = "SELECT COUNT(*) FROM tournament_participants WHERE tournament_id = ?";
constexpr std::string_view kInsertEntry = "INSERT INTO tournament_participants (tournament_id, party_id) VALUES (?, ?)";
constexpr std::string_view kDeleteEntry =
    "DELETE FROM tournament_participants WHERE tournament_id = ? AND party_id = ?";
// The `checked_in = 0` condition makes a repeated check-in match no row, so the affected row count
// alone tells the command whether it changed anything, and the first `checked_in_at` is kept.
constexpr std::string_view kCheckIn =
    "UPDATE tournament_participants SET checked_in = 1, checked_in_at = NOW() WHERE tournament_id = ? AND party_id = "
    "? AND checked_in = 0";

template <std::size_t N>
bool one_of(std::int32_t value, const std::array<std::int32_t, N>& list) {
    for (auto v : list)
        if (v == value) return true;
    return false;
}

// A party's entry in a tournament: the three commands on it read both ids
// once the session is checked.
struct EntryArgs {
    // Ids left at zero are refused by `open_entry_command`.
    std::int64_t tournament_id = 0;
    std::int64_t party_id = 0;
};
// The pointer is never read; its type alone selects the overload for this record.
constexpr std::string_view record_name(const EntryArgs*) {
    return "EntryArgs";
}
constexpr SessionCheck session_check(const EntryArgs*) {
    return &require_tournament_session;
}
template <typename V, typename R>
requires same_record<R, EntryArgs>
void visit(V& v, R& r) {
    // Arguments use camelCase names, unlike the snake_case names of the `Tournament` answer;
    // renaming one changes what callers must send.
    v.field("tournamentId", r.tournament_id);
    v.field("partyId", r.party_id);
}

struct TournamentCreateArgs {
    std::string group_id;
    std::string game;
    std::string format;
    // Zero is in neither list of accepted values, so a number left unset here is refused.
    std::int32_t max_participants = 0;
    std::int32_t team_size = 0;
    std::string starts_at;
};
constexpr std::string_view record_name(const TournamentCreateArgs*) {
    return "TournamentCreateArgs";
}
constexpr SessionCheck session_check(const TournamentCreateArgs*) {
    return &require_tournament_session;
}
template <typename V, typename R>
requires same_record<R, TournamentCreateArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("game", r.game);
    v.field("format", r.format);
    v.field("maxParticipants", r.max_participants);
    v.field("teamSize", r.team_size);
    v.field("startsAt", r.starts_at);
}

// Both ids checked, then the tables.
void open_entry_command(Ctx& ctx, const EntryArgs& in) {
    // Bad ids are refused before the database is needed. `count_of` also relies on this lower
    // bound.
    if (in.tournament_id < 1 || in.party_id < 1) fail(kBadIds);
    ctx.require_db();
    // This has to come before the transaction opens: MySQL commits an open transaction implicitly
    // when it meets a CREATE TABLE.
    ensure_tournament_tables(ctx);
}

// Runs a COUNT query with one or two parameters. A `b` of 0 means "no second parameter", which
// cannot be confused with a real party because the entry commands refuse ids below 1. The SQL
// passed must have the matching number of placeholders. A result without a row counts as 0.
std::int64_t count_of(db::Transaction& tx, std::string_view label, std::string_view sql, std::int64_t a,
                      std::int64_t b = 0) {
    return mm_tx_step(label, [&] {
        auto row = b == 0 ? tx->query_one(sql, a) : tx->query_one(sql, a, b);
        return row ? row->i64(0) : 0;
    });
}

// The party's host, or nothing for an unknown party.
std::optional<db::Row> party_row(db::Transaction& tx, std::string_view label, std::int64_t party_id) {
    return mm_tx_step(label, [&] { return tx->query_one(kSelectParty, party_id); });
}

// Must come before the checks it feeds: the state, game and limits read here cannot be changed by
// another transaction until this one ends. Empty for an unknown tournament.
std::optional<db::Row> lock_tournament(db::Transaction& tx, std::string_view label, std::int64_t tournament_id) {
    return mm_tx_step(label, [&] { return tx->query_one(kLockTournament, tournament_id); });
}

// The pure input checks run first, so a malformed request costs no query; the administrator check
// needs the database and comes after them. The normalised values are stored, not the caller's
// spelling: " CS2 " is saved as "cs2".
Tournament tournament_v1_create(Ctx& ctx, const Caller& me, const TournamentCreateArgs& r) {
    const auto caller = me.user_id;
    const auto group = require_tournament_group_id(r.group_id);
    const auto game = normalize_tournament_game(r.game);
    const auto format = normalize_tournament_format(r.format);
    const auto places = r.max_participants;
    if (!one_of(places, kPlaces)) fail(kBadPlaces);
    const auto team_size = r.team_size;
    if (!one_of(team_size, kTeamSizes)) fail(kBadTeamSize);
    const auto starts_at = normalize_starts_at(r.starts_at);
    ctx.require_db();
    ensure_tournament_tables(ctx);
    if (!is_group_admin(ctx, group, caller)) fail(kNotAdmin);
    auto conn = ctx.db().acquire();
    const auto id = db_step("tournament insert", [&] {
        return conn->exec(kInsertTournament, group, caller, game, format, places, team_size, starts_at).last_insert_id;
    });
    // The row is read back because `created_at` is filled in by the database and the times of the
    // answer are formatted by the query. A missing row is raised as a database error, within the
    // same step as a failed query.
    const auto row = db_step("tournament reload", [&] {
        auto found = conn->query_one(kReload, static_cast<std::int64_t>(id));
        if (!found) throw db::DbError("no row");
        return std::move(*found);
    });
    return tournament_from_row(row);
}

// Checks run from the tournament to the party to the entry, and the counts come last, once the
// caller is known to be the host.
Nothing tournament_v1_register_party(Ctx& ctx, const Caller& me, const EntryArgs& in) {
    open_entry_command(ctx, in);
    ensure_count_guards(ctx);
    db_transaction_step("tournament register", [&] {
        auto tx = mm_tx_step("tournament lookup", [&] { return ctx.db().begin(); });
        const auto t = lock_tournament(tx, "tournament lookup", in.tournament_id);
        if (!t) fail(kTournamentNotFound);
        write_count_guard(*tx, "tournament_places", in.tournament_id);
        if (str_or(*t, "state") != "registration") fail(kRegistrationClosed);
        const auto party = party_row(tx, "party lookup", in.party_id);
        if (!party) fail(kPartyNotFound);
        if (i32_or(*party, "host_user_id") != me.user_id) fail(kNotHostRegister);
        // Only the party's slug is folded; the tournament's game was already stored in lower case
        // by `normalize_tournament_game`.
        if (to_lower_ascii(str_or(*party, "game_slug")) != str_or(*t, "game")) fail(kWrongGame);
        const auto members = count_of(tx, "party member count", kCountMembers, in.party_id);
        const auto team_size = i32_or(*t, "team_size");
        // The team size is a minimum, not an exact size: for a team size of 3, a party of 2 is
        // refused and a party of 4 is accepted.
        if (members < team_size) fail("La party doit avoir au moins {} membres ({} actuellement).", team_size, members);
        // Tested before the limit, so a party already entered in a full tournament hears that it
        // is registered rather than that there is no room.
        if (count_of(tx, "participant dup", kCountEntry, in.tournament_id, in.party_id) > 0) fail(kAlreadyRegistered);
        // The count excludes the party being entered, hence `>=`: with 8 places, 7 entries let it
        // in as the eighth and 8 entries refuse it.
        if (count_of(tx, "participant count", kCountEntries, in.tournament_id) >= i32_or(*t, "max_participants"))
            fail(kFull);
        mm_tx_step("participant insert", [&] { tx->exec(kInsertEntry, in.tournament_id, in.party_id); });
        mm_tx_step("participant insert", [&] { tx.commit(); });
    });
    return nullptr;
}

Nothing tournament_v1_unregister_party(Ctx& ctx, const Caller& me, const EntryArgs& in) {
    open_entry_command(ctx, in);
    db_transaction_step("tournament unregister", [&] {
        auto tx = mm_tx_step("tournament state", [&] { return ctx.db().begin(); });
        const auto t = lock_tournament(tx, "tournament state", in.tournament_id);
        if (!t) fail(kTournamentNotFound);
        // Any state but "registration" ends here, including "finished" and "cancelled".
        if (str_or(*t, "state") != "registration") fail(kUnregisterClosed);
        const auto party = party_row(tx, "party host lookup", in.party_id);
        // An unknown party gets the same answer as a caller who is not its host, whereas
        // registration tells the two apart.
        if (!party || i32_or(*party, "host_user_id") != me.user_id) fail(kNotHostUnregister);
        // The number of deleted rows is not examined: a host whose party was not entered also gets
        // a success.
        mm_tx_step("participant delete", [&] { tx->exec(kDeleteEntry, in.tournament_id, in.party_id); });
        mm_tx_step("participant delete", [&] { tx.commit(); });
    });
    return nullptr;
}

Nothing tournament_v1_checkin_party(Ctx& ctx, const Caller& me, const EntryArgs& in) {
    open_entry_command(ctx, in);
    db_transaction_step("tournament checkin", [&] {
        auto tx = mm_tx_step("tournament state", [&] { return ctx.db().begin(); });
        const auto t = lock_tournament(tx, "tournament state", in.tournament_id);
        // An unknown tournament is answered as a closed check-in, not with `kTournamentNotFound`.
        if (!t || str_or(*t, "state") != "check_in") fail(kCheckinClosed);
        const auto party = party_row(tx, "party host", in.party_id);
        if (!party || i32_or(*party, "host_user_id") != me.user_id) fail(kNotHostCheckin);
        const auto changed =
            mm_tx_step("checkin update", [&] { return tx->exec(kCheckIn, in.tournament_id, in.party_id); });
        // Zero rows means that the party has no entry or has already checked in; the update cannot
        // tell which, and the message names both.
        if (changed.affected_rows == 0) fail(kNotRegistered);
        mm_tx_step("checkin update", [&] { tx.commit(); });
    });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& tournament_registration_module() {
    // The tables are static because the function returns a reference to a descriptor built over
    // them, which must outlive the call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "tournament_v1_create", .fn = bind<tournament_v1_create>(), .needs = Needs::Session},
        {.name = "tournament_v1_register_party", .fn = bind<tournament_v1_register_party>(), .needs = Needs::Session},
        {.name = "tournament_v1_unregister_party",
         .fn = bind<tournament_v1_unregister_party>(),
         .needs = Needs::Session},
        {.name = "tournament_v1_checkin_party", .fn = bind<tournament_v1_checkin_party>(), .needs = Needs::Session},
    };
    // The commands also call this step themselves, so they do not depend on it having run earlier.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_tournament_tables", ensure_tournament_tables}};
    static constexpr ModuleDescriptor kModule{"tournament_registration", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
