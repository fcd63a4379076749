/*
 * Runs the game_grades commands against a real table and checks how a group's grading scale, a
 * basis with 28 thresholds, is normalised, stored and read back. The fixture makes one group and
 * four users with different rights, and small builders produce configurations both as input and as
 * expected answers. Most checks go through the commands, while some read or write
 * group_game_grades directly to see the stored text or to plant rows the commands would not write.
 * Storing is limited by role, but reading is open to users outside the group.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "parties/game_grades.hpp"
#include "party_support.hpp"

namespace qzn {
namespace {

constexpr const char* kAdminsOnly = "Réservé aux admins du groupe.";

// The expected defaults, compared entry by entry with the answers. Both lists have 28 values,
// start at 0 and never fall, so they also pass through normalisation unchanged when a test stores
// them.
const std::vector<double> kPoints = {0,    25,   60,   110,   175,   255,   350,   470,  610,  780,
                                     980,  1210, 1480, 1800,  2170,  2600,  3100,  3700, 4400, 5200,
                                     6200, 7400, 8800, 10400, 12200, 14200, 16800, 20000};
const std::vector<double> kRatio = {0,   0.3,  0.45, 0.6, 0.75, 0.9,  1.0, 1.1,  1.2, 1.3, 1.4, 1.5, 1.6, 1.75,
                                    1.9, 2.05, 2.2,  2.4, 2.6,  2.85, 3.1, 3.35, 3.6, 3.9, 4.2, 4.6, 5.2, 6.0};

// `size` values (28 by default): entry i is `start + i * step`.
std::vector<double> ladder(double start, double step, int size = 28) {
    // Example: ladder(5, 10) gives 5, 15, 25 and so on up to 275. Other sizes serve to build lists
    // of the wrong length.
    std::vector<double> out;
    for (int i = 0; i < size; ++i) out.push_back(start + i * step);
    return out;
}

// The object form of a configuration. It has the same shape as an answer, so it can be compared
// with one directly.
json grades(const std::string& basis, const std::vector<double>& thresholds) {
    json out = json::object();
    out["basis"] = basis;
    out["thresholds"] = thresholds;
    return out;
}

// The four users stand for the roles that matter here: owner and admin of G1, an ordinary member,
// and someone outside the group.
class GameGradesTest : public test::PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_game_grades_table(ctx);
        // Tests count the rows of this table or rely on G1 having none at the start.
        sql("DELETE FROM group_game_grades");
        owner = user("gradeowner");
        admin = user("gradeadmin");
        plain = user("grademember");
        outsider = user("gradeoutsider");
        group("G1", owner);
        member("G1", admin, "admin");
        member("G1", plain);
    }
    // The config is passed on as it is, so malformed ones reach the command too.
    json set_args(std::int32_t caller, const std::string& group_id, json config) {
        return args(caller, {{"groupId", group_id}, {"config", std::move(config)}});
    }
    json get(std::int32_t caller, const std::string& group_id) {
        return ok("game_grades_get", args(caller, {{"groupId", group_id}}));
    }

    std::int32_t owner = 0, admin = 0, plain = 0, outsider = 0;
};

// Basis and thresholds are judged apart: an unknown basis turns into points but keeps usable
// thresholds, and unusable thresholds give the defaults of the basis that was asked for.
TEST_F(GameGradesTest, ConfigurationsAreNormalisedAsStored) {
    auto dip = ladder(5, 10);
    dip[6] = 7;  // below step 5 (55): raised to it
    auto negatives = ladder(0, 1);
    negatives[1] = -3;
    negatives[2] = -1;
    auto huge = ladder(0, 100);
    // Entry 10 is cut from 1e10 to 1e9. Entry 11 is 1100, below the step before it, and is raised
    // to 1e9, and so on up to entry 27. That is why the expected list holds 1e9 from 10 onward.
    huge[10] = 1e10;
    huge[12] = 2e9;
    auto with_inf = ladder(0, 1);
    // Infinity is not cut to 1e9 like a large finite number; the whole list is replaced by the
    // defaults.
    with_inf[4] = std::numeric_limits<double>::infinity();
    auto with_nan = ladder(0, 1);
    with_nan[4] = std::numeric_limits<double>::quiet_NaN();
    auto ratios = kRatio;
    // One value away from the defaults, so the array-form case cannot pass by falling back to
    // them.
    ratios[27] = 7.5;

    std::vector<double> dip_expected = dip;
    dip_expected[0] = 0;
    // 7 is raised to 55, the value of entry 5. Entry 7 is 75 and stays, being above that again.
    dip_expected[6] = dip[5];
    std::vector<double> negatives_expected = negatives;
    // The list 0, -3, -1, 3 becomes 0, 0, 0, 3: later positive steps keep their values.
    negatives_expected[1] = 0;
    negatives_expected[2] = 0;
    std::vector<double> huge_expected = huge;
    for (int i = 10; i < 28; ++i) huge_expected[i] = 1e9;

    struct Case {
        const char* name;
        json config;
        const char* basis;
        std::vector<double> thresholds;
    };
    // The basis is matched exactly, without trimming or folding case: "Ratio" and " ratio " both
    // end as points, yet keep the ratio thresholds sent with them.
    const Case cases[] = {
        {"ratio with 27 values gives the ratio defaults", grades("ratio", ladder(0, 0.1, 27)), "ratio", kRatio},
        {"29 values give the defaults", grades("points", ladder(0, 1, 29)), "points", kPoints},
        {"Ratio with a capital is points, values kept", grades("Ratio", kRatio), "points", kRatio},
        {"ratio between spaces is points", grades(" ratio ", kRatio), "points", kRatio},
        {"unknown basis", grades("elo", ladder(0, 2)), "points", ladder(0, 2)},
        {"entry 0 becomes 0 and a dip takes the step before", grades("points", dip), "points", dip_expected},
        {"negatives become 0", grades("points", negatives), "points", negatives_expected},
        {"above 1e9 is cut and later steps follow", grades("points", huge), "points", huge_expected},
        {"an infinite value gives the defaults", grades("ratio", with_inf), "ratio", kRatio},
        {"a NaN gives the defaults", grades("points", with_nan), "points", kPoints},
        {"two-element array form", json::array({"ratio", ratios}), "ratio", ratios},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases store for G1, so each one also replaces what the case before it left.
        const auto answer = ok("game_grades_set", set_args(admin, "G1", c.config));
        EXPECT_EQ(test::keys_of(answer), (std::vector<std::string>{"basis", "thresholds"}));
        EXPECT_EQ(answer["basis"], c.basis);
        EXPECT_EQ(answer["thresholds"].get<std::vector<double>>(), c.thresholds);
        // What is read back is what was answered.
        EXPECT_EQ(get(outsider, "G1"), answer);
    }
}

TEST_F(GameGradesTest, StoredTextWritesWholeNumbersWithOneDecimal) {
    auto values = kRatio;
    // A whole number at the end of the list, to see it written as 25.0 next to fractions.
    values[27] = 25;
    ok("game_grades_set", set_args(owner, "G1", grades("ratio", values)));
    const auto stored = text("SELECT thresholds_json FROM group_game_grades WHERE group_id = 'G1'");
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(stored.rfind("[0.0,0.3,0.45,0.6,", 0), 0u) << stored;
    EXPECT_NE(stored.find(",5.2,25.0]"), std::string::npos) << stored;
    EXPECT_EQ(stored.find(' '), std::string::npos);
    // 1e9, the upper limit, is written out in full without an exponent.
    EXPECT_EQ(thresholds_text({1e9, 1.75}), "[1000000000.0,1.75]");

    // Without a row: the point defaults, 25 written 25.0 in the answer too.
    const auto fresh = call("game_grades_get", args(outsider, {{"groupId", "G2"}}));
    ASSERT_TRUE(fresh.ok);
    // Checked on the text because json treats 25 and 25.0 as equal.
    EXPECT_NE(fresh.value.dump().find("\"basis\":\"points\",\"thresholds\":[0.0,25.0,60.0,"), std::string::npos);
}

TEST_F(GameGradesTest, OnlyGroupAdminsStore) {
    ok("game_grades_set", set_args(owner, "G1", grades("ratio", kRatio)));
    // Taken before the refused attempts, so the later comparison shows that neither changed the
    // row.
    const auto before = get(plain, "G1");
    EXPECT_EQ(err("game_grades_set", set_args(plain, "G1", grades("points", ladder(0, 5)))), kAdminsOnly);
    EXPECT_EQ(err("game_grades_set", set_args(outsider, "G1", grades("points", ladder(0, 5)))), kAdminsOnly);
    EXPECT_EQ(get(plain, "G1"), before);
    EXPECT_EQ(before["basis"], "ratio");

    // The platform owner may store any group's scale.
    make_platform_owner(outsider);
    EXPECT_EQ(ok("game_grades_set", set_args(outsider, "G1", grades("points", kPoints)))["basis"], "points");

    // Surrounding white space, letter case and accents address the same row.
    exec("INSERT INTO `groups` (id, name, created_by, kind) VALUES ('Équipe', 'Équipe', ?, 'community')", owner);
    member("Équipe", owner, "owner");
    ok("game_grades_set", set_args(owner, " Équipe ", grades("ratio", kRatio)));
    EXPECT_EQ(get(plain, "equipe")["basis"], "ratio");
    // One row for G1 and one for Équipe. A third would mean that a spelling had been stored as a
    // group of its own.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_game_grades"), 2);
}

TEST_F(GameGradesTest, RefusalsAndFallbacks) {
    const auto defaults = grades("points", kPoints);
    struct Case {
        const char* name;
        const char* command;
        json call;
        const char* error;
    };
    // In the first case both the token and the group are bad, and the session error is expected:
    // the caller is checked before the arguments.
    const Case cases[] = {
        {"unknown token before an empty group",
         "game_grades_get",
         {{"token", "nope"}, {"groupId", " "}},
         "Session expirée, reconnecte-toi"},
        {"blank group", "game_grades_get", args(plain, {{"groupId", " \t"}}), "Groupe manquant"},
        {"blank group on store", "game_grades_set", set_args(owner, "  ", defaults), "Groupe manquant"},
        {"unknown token on store",
         "game_grades_set",
         {{"token", "x"}, {"groupId", "G1"}, {"config", defaults}},
         "Session expirée, reconnecte-toi"},
        {"party unknown token",
         "game_grades_for_party",
         {{"token", "x"}, {"partyId", 1}},
         "Session expirée, reconnecte-toi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(err(c.command, c.call), c.error);
    }

    // Malformed configurations are argument errors and store nothing.
    for (const json& config : {json::parse(R"({"basis": "points"})"), json::parse(R"({"thresholds": []})"),
                               json::parse(R"({"basis": 1, "thresholds": []})"),
                               json::parse(R"({"basis": "points", "thresholds": [1, null]})"),
                               json::parse(R"(["points"])"), json::parse(R"("points")")}) {
        SCOPED_TRACE(config.dump());
        const auto result = call("game_grades_set", set_args(owner, "G1", config));
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error().find("`config`"), std::string::npos) << result.error();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_game_grades"), 0);

    // An unknown party answers the defaults; a party reads its group's scale.
    EXPECT_EQ(ok("game_grades_for_party", args(plain, {{"partyId", 987654321}})), defaults);
    const auto party_id = party("G1", owner);
    // Stored after the party was made, so the party must look the scale up when asked and not keep
    // the one from its creation.
    ok("game_grades_set", set_args(admin, "G1", grades("ratio", kRatio)));
    EXPECT_EQ(ok("game_grades_for_party", args(outsider, {{"partyId", party_id}}))["basis"], "ratio");
}

// Rows are written by SQL, past the normalisation of game_grades_set. Reading must still answer a
// usable scale, and again each half falls back on its own: "elo" with a good list gives points
// with that list.
TEST_F(GameGradesTest, UnreadableStoredRowsReadAsDefaults) {
    struct Case {
        const char* basis;
        const char* thresholds;
        const char* want_basis;
        std::vector<double> want;
    };
    // Case holds plain pointers, so this string has to live as long as the table that uses its
    // c_str().
    const auto kept = thresholds_text(ladder(0, 3));
    const Case cases[] = {
        {"ratio", "not json", "ratio", kRatio},    {"ratio", "[1, \"2\"]", "ratio", kRatio},
        {"elo", "{\"a\": 1}", "points", kPoints},  {"elo", kept.c_str(), "points", ladder(0, 3)},
        {"points", "[0, 1] x", "points", kPoints}, {"ratio", "", "ratio", kRatio},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thresholds);
        // REPLACE puts the new row in place of the one from the previous case.
        exec("REPLACE INTO group_game_grades (group_id, basis, thresholds_json) VALUES ('G1', ?, ?)",
             std::string(c.basis), std::string(c.thresholds));
        const auto answer = get(plain, "G1");
        EXPECT_EQ(answer["basis"], c.want_basis);
        EXPECT_EQ(answer["thresholds"].get<std::vector<double>>(), c.want);
    }
}

}  // namespace
}  // namespace qzn
