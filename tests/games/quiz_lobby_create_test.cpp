// Creating a quiz lobby through the dispatch: the checks of the title, the
// player limit and the questions in their order, with their texts and
// nothing written; what a new lobby stores and answers; the two forms of a
// question and the argument errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "games/common.hpp"
#include "schema/bringup.hpp"
#include "quiz_lobby_support.hpp"

namespace qzn {
namespace {

using test::repeat_text;

class QuizLobbyCreateTest : public test::QuizLobbyTest {
protected:
    // Counts the whole table, whoever the host is, so a lobby stored under a wrong host would show
    // too.
    std::int64_t lobbies() { return count("SELECT COUNT(*) FROM quiz_lobbies"); }
};

// Wraps a single question as a list. `json::array` settles the meaning, where braces around one
// json value can also be read as a plain copy of it.
json one(json q) {
    return json::array({std::move(q)});
}
// The text is valid, so only the choices or the answer index can be at fault. The default index 0
// fits any list that is not empty.
json with_choices(json choices, int answer = 0) {
    return json{{"q", "Question ?"}, {"choices", std::move(choices)}, {"answer", answer}};
}
// The counterpart for texts: two choices and an index in range leave the text as the only thing to
// refuse.
json with_text(const std::string& text) {
    return json{{"q", text}, {"choices", {"a", "b"}}, {"answer", 0}};
}

// Each case changes some arguments of alice's creation call. An empty `error` expects exactly one
// new lobby, any other the exact message and no new lobby. Most limits are pinned from both sides,
// such as 80 and 81 characters for a title or 120 and 121 for a choice. Cases that break several
// rules at once fix the order of the checks, so reordering the checks breaks them even if each
// rule still holds.
TEST_F(QuizLobbyCreateTest, RefusesBadInputWithTheFirstBrokenRuleAndWritesNothing) {
    json many = json::array();
    // Every one of them broken: the count is tested first.
    for (int i = 0; i < 101; ++i) many.push_back(with_text(""));
    // Exactly at the limit and valid throughout, so the count alone separates it from `many`.
    json hundred = json::array();
    for (int i = 0; i < 100; ++i) hundred.push_back(with_text("Question " + std::to_string(i)));
    // The two bounds of a question's text measure different things. "  ab  " is 6 characters as
    // sent but 2 once trimmed, and fails the lower bound of 3. "abc" with 278 spaces is 3 once
    // trimmed but 281 as sent, and fails the upper bound of 280.
    const struct {
        json changes;
        std::string error;  // empty: created
    } cases[] = {
        {{{"themeTitle", "   "}}, "Titre 1..80 caractères."},
        {{{"themeTitle", repeat_text("a", 81)}}, "Titre 1..80 caractères."},
        // Characters, not bytes: 80 accented letters are 160 bytes.
        {{{"themeTitle", repeat_text("é", 80)}}, ""},
        {{{"themeTitle", repeat_text("é", 81)}}, "Titre 1..80 caractères."},
        // The title is tested before the questions.
        {{{"themeTitle", ""}, {"questions", json::array()}}, "Titre 1..80 caractères."},
        {{{"questions", json::array()}}, "Au moins 1 question requise."},
        {{{"questions", many}}, "Max 100 questions par lobby."},
        {{{"questions", hundred}}, ""},
        {{{"questions", one(with_text("  ab  "))}}, "Texte question 3..280 caractères."},
        {{{"questions", one(with_text("abc"))}}, ""},
        {{{"questions", one(with_text(repeat_text("é", 280)))}}, ""},
        {{{"questions", one(with_text(repeat_text("é", 281)))}}, "Texte question 3..280 caractères."},
        // The upper bound counts the text as sent, white space included.
        {{{"questions", one(with_text("abc" + repeat_text(" ", 278)))}}, "Texte question 3..280 caractères."},
        {{{"questions", one(with_choices({"a"}))}}, "2 à 6 choix par question."},
        {{{"questions", one(with_choices({"a", "b", "c", "d", "e", "f", "g"}))}}, "2 à 6 choix par question."},
        {{{"questions", one(with_choices({"a", "b", "c", "d", "e", "f"}, 5))}}, ""},
        {{{"questions", one(with_choices({"a", "b", "c"}, -1))}}, "Index réponse hors borne."},
        {{{"questions", one(with_choices({"a", "b", "c"}, 3))}}, "Index réponse hors borne."},
        {{{"questions", one(with_choices({"a", " ", "c"}))}}, "Choix vide ou > 120 caractères."},
        {{{"questions", one(with_choices({"a", repeat_text("é", 121)}))}}, "Choix vide ou > 120 caractères."},
        {{{"questions", one(with_choices({"a", repeat_text("é", 120)}))}}, ""},
        // Within a question: choice count, then answer index, then choices.
        {{{"questions", one(with_choices({" "}, 4))}}, "2 à 6 choix par question."},
        {{{"questions", one(with_choices({" ", "b"}, 4))}}, "Index réponse hors borne."},
        // The first faulty question in order gives the message.
        {{{"questions", json::array({with_choices({"a"}), with_text("")})}}, "2 à 6 choix par question."},
    };
    for (const auto& c : cases) {
        // Cut short because the cases with 100 and 101 questions would flood the output of a
        // failure.
        SCOPED_TRACE(c.changes.dump().substr(0, 200));
        // Accepted cases leave their lobby in the table, so the count is compared with the one
        // just before the call, not with zero.
        const auto before = lobbies();
        const auto r = call("quiz_lobby_create", creation(alice, c.changes));
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << r.error();
            EXPECT_EQ(lobbies(), before + 1);
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error(), c.error);
            EXPECT_EQ(lobbies(), before);
        }
    }
    // Looks for questions without a lobby. A refusal that had already stored some question rows
    // would pass the lobby counts above and be caught here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_lobby_questions WHERE lobby_id NOT IN (SELECT id FROM quiz_lobbies)"),
              0);
}

// A limit out of range is pulled into 2..12 and not refused: -4 gives 2 and 13 gives 12. Null and
// a missing key both give 6, which is a default and not a clamped value.
TEST_F(QuizLobbyCreateTest, ClampsThePlayerLimit) {
    const struct {
        json given;
        int stored;
    } cases[] = {{nullptr, 6}, {-4, 2}, {0, 2}, {1, 2}, {2, 2}, {12, 12}, {13, 12}, {1000, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.dump());
        auto a = creation(alice);
        // Assigned after the arguments are built, so the first case sends an explicit null; the
        // missing key is tested separately below.
        a["maxPlayers"] = c.given;
        EXPECT_EQ(ok("quiz_lobby_create", a).at("max_players"), c.stored);
    }
    auto absent = creation(alice);
    absent.erase("maxPlayers");
    EXPECT_EQ(ok("quiz_lobby_create", absent).at("max_players"), 6);
}

TEST_F(QuizLobbyCreateTest, StoresTheLobbyItsQuestionsAndItsHost) {
    const json sent = json::array({
        {{"q", "  Capitale de la France ?  "}, {"choices", {" Paris ", "Lyon"}}, {"answer", 0}},
        // The array form reads like the object form.
        json::array({"Capitale de l'Italie ?", {"Milan", "Rome", "Naples"}, 1}),
    });
    const auto lobby = ok("quiz_lobby_create", creation(alice, {{"themeTitle", "  Capitales  "}, {"questions", sent}}));
    // Vectors are compared element by element, so a field that is added, dropped or moved fails
    // here.
    EXPECT_EQ(keys(lobby),
              (std::vector<std::string>{"id", "code", "host_id", "theme_title", "max_players", "question_count",
                                        "status", "current_q", "deadline_ms", "players"}));
    EXPECT_EQ(lobby.at("host_id"), alice);
    EXPECT_EQ(lobby.at("theme_title"), "Capitales");
    EXPECT_EQ(lobby.at("max_players"), 6);
    EXPECT_EQ(lobby.at("question_count"), 2);
    EXPECT_EQ(lobby.at("status"), "open");
    EXPECT_EQ(lobby.at("current_q"), 0);
    // No question is running before the start, so there is no deadline yet.
    EXPECT_TRUE(lobby.at("deadline_ms").is_null());
    // The host is seated as a player by the creation itself. The doubled braces are fmt's escape
    // for literal ones; the one placeholder takes alice's id.
    EXPECT_EQ(lobby.at("players"),
              json::parse(fmt::format(R"([{{"user_id":{},"pseudo":"alice","nickname":null,"score":0}}])", alice)));
    const auto id = lobby.at("id").get<std::int64_t>();
    // The answer gives only the number of questions, so their content is read from the table.
    const auto rows = conn->query(
        "SELECT idx, q, choices, answer FROM quiz_lobby_questions WHERE lobby_id = ? ORDER "
        "BY idx",
        id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].i32(0), 0);
    // The question text is stored trimmed, the choices as they were sent.
    EXPECT_EQ(rows[0].str(1), "Capitale de la France ?");
    // The column holds the choices as JSON text. Parsing it first keeps the comparison independent
    // of how that text is spaced.
    EXPECT_EQ(json::parse(rows[0].str(2)), json({" Paris ", "Lyon"}));
    EXPECT_EQ(rows[0].i32(3), 0);
    EXPECT_EQ(rows[1].str(1), "Capitale de l'Italie ?");
    EXPECT_EQ(json::parse(rows[1].str(2)), json({"Milan", "Rome", "Naples"}));
    EXPECT_EQ(rows[1].i32(3), 1);
}

TEST_F(QuizLobbyCreateTest, DrawsSixCharacterCodesOfItsOwnAlphabet) {
    std::set<std::string> codes;
    for (int i = 0; i < 30; ++i) {
        const auto code = create(alice).at("code").get<std::string>();
        ASSERT_EQ(code.size(), 6u);
        for (char c : code) EXPECT_NE(kQuizCodeAlphabet.find(c), std::string_view::npos) << code;
        codes.insert(code);
    }
    // The set drops duplicates, so 30 entries mean that no code was drawn twice.
    EXPECT_EQ(codes.size(), 30u);
}

TEST_F(QuizLobbyCreateTest, RefusesMalformedArgumentsBeforeTheSession) {
    // The token is replaced by an unknown one on purpose: if the session were looked up first,
    // these calls would answer "Session invalide." and not the argument error.
    const auto bad = [&](json questions) {
        auto a = creation(alice, {{"questions", std::move(questions)}});
        a["token"] = "no such session";
        return err("quiz_lobby_create", a);
    };
    const std::string prefix = "invalid args `questions` for command `quiz_lobby_create`: ";
    EXPECT_EQ(bad(json::array({json::array({"abc", {"a", "b"}})})),
              prefix + "invalid length 2, expected struct QuizQuestionPayload with 3 elements");
    EXPECT_EQ(bad(json::array({json::array({"abc", {"a", "b"}, 0, 1})})),
              prefix + "invalid length 4, expected fewer elements in array");
    EXPECT_EQ(bad(json::array({{{"q", "abc"}, {"choices", {"a", "b"}}}})), prefix + "missing field `answer`");
    EXPECT_EQ(bad(json::array({{{"q", 5}, {"choices", {"a", "b"}}, {"answer", 0}}})),
              prefix + "invalid type: integer `5`, expected a string");
    EXPECT_EQ(bad(json::array({{{"q", "abc"}, {"choices", {"a", 2}}, {"answer", 0}}})),
              prefix + "invalid type: integer `2`, expected a string");
    EXPECT_EQ(bad(json::array({{{"q", "abc"}, {"choices", {"a", "b"}}, {"answer", 0.5}}})),
              prefix + "invalid type: floating point `0.5`, expected i32");
    // 4'000'000'000 is above the largest i32, 2'147'483'647, and must be refused, not wrapped to a
    // negative index.
    EXPECT_EQ(bad(json::array({{{"q", "abc"}, {"choices", {"a", "b"}}, {"answer", 4'000'000'000LL}}})),
              prefix + "invalid value: integer `4000000000`, expected i32");
    EXPECT_EQ(bad("abc"), prefix + "invalid type: string \"abc\", expected a sequence");
    EXPECT_EQ(lobbies(), 0);
    // With well-formed arguments the session check is reached. One trailing space spoils a real
    // token, so tokens must not be trimmed the way titles are.
    auto a = creation(alice);
    a["token"] = a["token"].get<std::string>() + " ";
    EXPECT_EQ(err("quiz_lobby_create", a), "Session invalide.");
}

// Needs no signed-in players, hence no fixture: it inspects the schema plan of a fresh backend.
// The step must be listed, have a function bound to it and not be reported missing. Other missing
// steps do not fail this test.
TEST(QuizLobbyTables, BroughtUpByTheirOwnStep) {
    Backend backend([] { return std::string(); }, 1);
    const auto& plan = backend.runtime.schema_plan;
    const auto step = std::find_if(plan.begin(), plan.end(),
                                   [](const BoundSchemaStep& s) { return s.name == "ensure_quiz_lobby_tables"; });
    ASSERT_NE(step, plan.end());
    EXPECT_NE(step->run, nullptr);
    const auto missing = missing_schema_steps(backend.runtime);
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "ensure_quiz_lobby_tables"), 0);
}

}  // namespace
}  // namespace qzn
