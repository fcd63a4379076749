// A group tournament from its creation to its check-in, through the
// dispatch: the creation and its refusals, the rights, registration with
// its checks and the last place raced for, withdrawal and check-in.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tournament_support.hpp"

namespace qzn {
namespace {

using test::keys_of;

// Most calls go through the dispatch with the session of a chosen caller, while the fixture's
// helpers set up members and force tournament states.
class TournamentRegistrationTest : public test::TournamentTest {
protected:
    // Starts from arguments that are accepted for an owner of G1, so a case that changes one field
    // is refused for that field alone.
    json create_args(std::int32_t caller, json changes = json::object()) const {
        json a = {{"groupId", "G1"},      {"game", "cs2"}, {"format", "single_elimination"},
                  {"maxParticipants", 4}, {"teamSize", 1}, {"startsAt", "2030-01-15 18:30:00"}};
        // A key in `changes` replaces the default. The cases that give `{}` pass a null json, over
        // which this loop runs zero times.
        for (const auto& [key, value] : changes.items()) a[key] = value;
        return args(caller, a);
    }
};

TEST_F(TournamentRegistrationTest, CreationAnswersTheNewTournament) {
    // Each text argument is given in a form that has to be normalised: spaces around the group and
    // the game, mixed case in the game and the format, and a start with a UTC offset.
    const auto t = ok("tournament_v1_create", create_args(owner, {{"groupId", "  G1 "},
                                                                  {"game", " CS2 "},
                                                                  {"format", "Round_Robin"},
                                                                  {"maxParticipants", 8},
                                                                  {"teamSize", 5},
                                                                  {"startsAt", "2030-01-15T18:30:00-05:00"}}));
    EXPECT_EQ(keys_of(t), (std::vector<std::string>{"id", "group_id", "created_by", "game", "format",
                                                    "max_participants", "team_size", "state", "starts_at",
                                                    "finished_at", "champion_party_id", "created_at"}));
    EXPECT_GT(t.at("id").get<std::int64_t>(), 0);
    EXPECT_EQ(t.at("group_id"), "G1");
    EXPECT_EQ(t.at("created_by"), owner);
    EXPECT_EQ(t.at("game"), "cs2");
    EXPECT_EQ(t.at("format"), "round_robin");
    EXPECT_EQ(t.at("max_participants"), 8);
    EXPECT_EQ(t.at("team_size"), 5);
    // A new tournament takes registrations at once, with no step to open it.
    EXPECT_EQ(t.at("state"), "registration");
    // 18:30 at five hours behind UTC is 23:30 UTC the same day.
    EXPECT_EQ(t.at("starts_at"), "2030-01-15T23:30:00Z");
    EXPECT_EQ(t.at("finished_at"), nullptr);
    EXPECT_EQ(t.at("champion_party_id"), nullptr);
    EXPECT_EQ(t.at("created_at").get<std::string>().size(), 20u);
}

TEST_F(TournamentRegistrationTest, CreationRefusals) {
    // One caller for each right: an admin and a moderator of G1, and a platform owner who is given
    // no membership here.
    const auto admin = user("admin1");
    const auto moderator = user("modo1");
    const auto platform = user("plateforme");
    member("G1", admin, "admin");
    member("G1", moderator, "moderator");
    make_platform_owner(platform);
    const std::string not_admin = "Seul un owner ou staff du groupe peut créer un tournoi.";
    // Rights belong to a group: the owner is refused in G2, where only the platform owner gets
    // through, and a moderator's role is not enough in G1. Case is ignored in a format but the
    // underscore is required, so "RoundRobin" fails where "Round_Robin" passes. A start in the
    // past is accepted.
    const struct {
        std::int32_t caller;
        json changes;
        std::string error;  // empty: created
    } cases[] = {
        {owner, {{"groupId", "   "}}, "Groupe invalide."},
        {owner, {{"groupId", std::string(101, 'g')}}, "Groupe invalide."},
        {owner, {{"game", "rl"}}, "Jeu non supporté (cs2, rust, minecraft attendus)."},
        {owner, {{"format", "RoundRobin"}}, "Format invalide (single_elimination, double_elimination, round_robin)."},
        {owner, {{"maxParticipants", 12}}, "max_participants doit être 4, 8, 16 ou 32."},
        {owner, {{"teamSize", 4}}, "team_size doit être 1, 2, 3 ou 5."},
        {owner, {{"startsAt", "2030-01-15t18:30:00"}}, "Date invalide (format attendu : YYYY-MM-DD HH:MM:SS)."},
        {owner, {{"startsAt", std::string(33, '1')}}, "Date invalide (format attendu : YYYY-MM-DD HH:MM:SS)."},
        {moderator, {}, not_admin},
        {owner, {{"groupId", "G2"}}, not_admin},
        {admin, {}, ""},
        {platform, {{"groupId", "G2"}}, ""},
        {owner, {{"startsAt", "2001-01-01 00:00:00"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changes.dump());
        // Counted again for each case, because the accepted ones add rows to the same table.
        const auto before = count("SELECT COUNT(*) FROM tournaments");
        const auto r = call("tournament_v1_create", create_args(c.caller, c.changes));
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << r.error();
            EXPECT_EQ(count("SELECT COUNT(*) FROM tournaments"), before + 1);
        } else {
            EXPECT_EQ(r.error(), c.error);
            // An error message alone would not show that nothing was written.
            EXPECT_EQ(count("SELECT COUNT(*) FROM tournaments"), before);
        }
    }
    json expired = create_args(owner);
    // The token is replaced last, so every other argument is valid and only the session can be at
    // fault.
    expired["token"] = "nope";
    EXPECT_EQ(err("tournament_v1_create", expired), "Session expirée, reconnecte-toi.");
    // An argument of the wrong type is the bridge's refusal.
    EXPECT_NE(err("tournament_v1_create", create_args(owner, {{"maxParticipants", "4"}})), "");
}

TEST_F(TournamentRegistrationTest, RegistrationChecks) {
    // Teams of two, for four parties at most: the parties below have one, two or three members to
    // fall on each side of the team size.
    const auto t = tournament("single_elimination", 4, 2);
    const auto pairs = parties(2, 2);
    const auto single = parties(1, 1).at(0);
    const auto trio = parties(1, 3).at(0);
    const auto rust = parties(1, 2, "rust").at(0);
    const auto upper = parties(1, 2, "CS2").at(0);
    const auto stranger = user("etranger");
    // The cases run in order on one tournament and build on each other: pairs[0] is refused for
    // its other faults, then registered, then refused as a duplicate. The trio is accepted, as the
    // team size is only a minimum here, and so is the party whose game is written "CS2".
    const struct {
        std::int64_t tournament_id;
        std::int64_t party_id;
        std::int32_t caller;  // 0: the party's host
        std::string error;    // empty: registered
    } cases[] = {
        {0, pairs[0], 0, "tournament_id ou party_id invalide."},
        {t, -12, 0, "tournament_id ou party_id invalide."},
        {t + 1000, pairs[0], 0, "Tournoi introuvable."},
        {t, 999999, stranger, "Party introuvable."},
        {t, pairs[0], stranger, "Seul l'hôte de la party peut inscrire au tournoi."},
        {t, rust, 0, "La party ne correspond pas au jeu du tournoi."},
        {t, single, 0, "La party doit avoir au moins 2 membres (1 actuellement)."},
        {t, pairs[0], 0, ""},
        {t, pairs[0], 0, "Cette party est déjà inscrite à ce tournoi."},
        {t, trio, 0, ""},
        {t, upper, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        json a = entry_args(c.tournament_id, c.party_id);
        // Replaces the host's token that the entry arguments carry by default.
        if (c.caller != 0) a["token"] = token(c.caller);
        const auto r = call("tournament_v1_register_party", a);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << r.error();
            EXPECT_EQ(r.value, nullptr);
        } else {
            EXPECT_EQ(r.error(), c.error);
        }
    }
    // Three rows for pairs[0], the trio and the "CS2" party: the duplicate added none. The seed
    // and the lineup are still empty, as registration does not fill them.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_participants WHERE tournament_id = ? AND checked_in = 0 AND seed "
                    "IS NULL AND lineup_json IS NULL",
                    t),
              3);
    // The fourth place fills the tournament; a fifth party finds it full.
    ok("tournament_v1_register_party", entry_args(t, pairs[1]));
    // Has the right game and enough members, so the lack of a place is the only ground left for
    // refusing it.
    const auto late = parties(1, 2).at(0);
    EXPECT_EQ(err("tournament_v1_register_party", entry_args(t, late)), "Le tournoi est complet.");
}

TEST_F(TournamentRegistrationTest, RacingHostsForTheLastPlace) {
    const auto t = tournament("single_elimination", 4, 1);
    // Three of the four places are taken before the race, which leaves exactly one for six hosts.
    const auto first = parties(3);
    for (auto p : first) ok("tournament_v1_register_party", entry_args(t, p));
    const auto racers = parties(6);
    // Several threads raise these counters at once, so plain integers would be a data race.
    std::atomic<int> registered{0};
    std::atomic<int> full{0};
    std::vector<std::thread> threads;
    for (auto p : racers) {
        // Built on the main thread and captured by copy: `a` ends with its loop iteration, while
        // the thread may still be running.
        const auto a = entry_args(t, p);
        threads.emplace_back([&, a] {
            const auto r = call("tournament_v1_register_party", a);
            if (r.ok) ++registered;
            if (!r.ok && r.error() == "Le tournoi est complet.") ++full;
        });
    }
    // The counters and the table are read only once every call has answered.
    for (auto& th : threads) th.join();
    EXPECT_EQ(registered.load(), 1);
    // One success and five refusals account for all six calls, so a racer that failed for another
    // reason, such as a database error, would show here.
    EXPECT_EQ(full.load(), 5);
    // Checks the table itself: two inserts for the last place would give five rows whatever the
    // callers were told.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_participants WHERE tournament_id = ?", t), 4);
}

TEST_F(TournamentRegistrationTest, WithdrawalAndCheckIn) {
    const auto t = tournament();
    const auto p = parties(3);
    const auto stranger = user("etranger");
    for (auto id : {p[0], p[1]}) ok("tournament_v1_register_party", entry_args(t, id));
    // Takes the arguments by value, so the same entry can be sent under another caller's session.
    const auto as = [&](std::int32_t caller, json a) {
        a["token"] = token(caller);
        return a;
    };
    // The order matters, since all cases share one tournament: p[1] withdraws during registration
    // and is then refused at check-in as not registered. Withdrawing a party that never registered
    // is no error. An unknown tournament is "introuvable" for a withdrawal, but for a check-in it
    // only counts as not open.
    const struct {
        const char* state;  // the tournament's state first
        const char* command;
        json args;
        std::string error;  // empty: null answered
    } cases[] = {
        {"registration", "tournament_v1_unregister_party", entry_args(t + 1000, p[0]), "Tournoi introuvable."},
        {"registration", "tournament_v1_unregister_party", as(stranger, entry_args(t, p[0])),
         "Seul l'hôte de la party peut la désinscrire."},
        {"registration", "tournament_v1_unregister_party", entry_args(t, p[2]), ""},  // never registered
        {"registration", "tournament_v1_unregister_party", entry_args(t, p[1]), ""},
        {"registration", "tournament_v1_checkin_party", entry_args(t, p[0]), "Le check-in n'est pas ouvert."},
        {"check_in", "tournament_v1_register_party", entry_args(t, p[1]),
         "Les inscriptions sont closes pour ce tournoi."},
        {"check_in", "tournament_v1_unregister_party", entry_args(t, p[0]),
         "Désinscription impossible : le check-in a démarré."},
        {"check_in", "tournament_v1_checkin_party", entry_args(t + 1000, p[0]), "Le check-in n'est pas ouvert."},
        {"check_in", "tournament_v1_checkin_party", as(stranger, entry_args(t, p[0])),
         "Seul l'hôte de la party peut valider le check-in."},
        {"check_in", "tournament_v1_checkin_party", entry_args(t, p[1]),
         "Cette party n'est pas inscrite ou déjà check-in."},
        {"check_in", "tournament_v1_checkin_party", entry_args(t, p[0]), ""},
        {"check_in", "tournament_v1_checkin_party", entry_args(t, p[0]),
         "Cette party n'est pas inscrite ou déjà check-in."},
        {"running", "tournament_v1_checkin_party", entry_args(t, p[0]), "Le check-in n'est pas ouvert."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + c.command + " " + c.error);
        // Forces the state before each case, so the test moves from registration to check-in to
        // running without waiting for a start time.
        set_state(t, c.state);
        const auto r = call(c.command, c.args);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << r.error();
            EXPECT_EQ(r.value, nullptr);
        } else {
            EXPECT_EQ(r.error(), c.error);
        }
    }
    // Only p[0] is left: p[1] withdrew and p[2] never registered.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_participants WHERE tournament_id = ?", t), 1);
    // The flag and its time are set together by the one check-in that succeeded.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_participants WHERE tournament_id = ? AND party_id = ? AND "
                    "checked_in = 1 AND checked_in_at IS NOT NULL",
                    t, p[0]),
              1);
    // A token with spaces around it is the same session.
    json spaced = entry_args(t, p[0]);
    // Spaces in front and a newline behind, so both ends have to be trimmed.
    spaced["token"] = "  " + spaced["token"].get<std::string>() + "\n";
    // The last case left the tournament running, where a check-in is refused as not open before
    // this party is looked at.
    set_state(t, "check_in");
    // This refusal comes after the session and host checks, so getting it, and not the expired
    // session message, shows that the padded token was recognised.
    EXPECT_EQ(err("tournament_v1_checkin_party", spaced), "Cette party n'est pas inscrite ou déjà check-in.");
}

}  // namespace
}  // namespace qzn
