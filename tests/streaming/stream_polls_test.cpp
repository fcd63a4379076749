/*
 * Checks live polls on a stream by sending the create, vote, close and read commands with
 * different users' tokens and comparing the answers with the stored rows. The fixture gives one
 * user a stream, so the tests can set the streamer against two ordinary viewers. Expiry and
 * closing times are moved by updating the rows with the database clock, which spares the tests any
 * waiting. A poll ends by expiring, by being closed or by a newer poll taking its place, and the
 * tests cover how each of these affects voting and reading.
 */
#include <gtest/gtest.h>

#include <string>

#include "community_support.hpp"
#include "streaming/stream_polls.hpp"

namespace qzn {
namespace {

// The comparisons are exact, so any change of wording or accent in these messages has to be made
// here too.
constexpr const char* kOnlyStreamerCreates = "Seul le streamer peut lancer un sondage.";
constexpr const char* kOnlyStreamerCloses = "Seul le streamer peut fermer un sondage.";
constexpr const char* kOver = "Ce sondage est terminé.";

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Wraps each poll command in a helper with working defaults, so a test spells out only the field
// it is about.
class StreamPollsTest : public test::CommunityTest {
protected:
    // The tables are ensured before they are emptied. The stream row is added last because it
    // names star as the owner, whose id exists only once the user is created.
    void SetUp() override {
        CommunityTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_stream_poll_tables(ctx);
        for (const char* table : {"stream_polls", "stream_poll_votes"}) sql(std::string("DELETE FROM ") + table);
        star = user("star");
        fan = user("fan");
        other = user("other");
        stream("live-1", star);
    }
    // Given fields replace the defaults one by one: passing only a duration of 0 keeps the
    // question, the two options and the stream. This lets a case break one rule while the others
    // hold.
    test::CallResult create(std::int32_t who, json fields) {
        json base = {
            {"streamId", "live-1"}, {"question", "Quelle map ?"}, {"options", {"A", "B"}}, {"durationSec", 60}};
        for (const auto& [k, v] : fields.items()) base[k] = v;
        return call("stream_poll_create", args(who, base));
    }
    // A user of 0 means the streamer, since a default argument cannot refer to the member star.
    std::int64_t poll(std::int32_t who = 0, json fields = json::object()) {
        const auto r = create(who ? who : star, std::move(fields));
        EXPECT_TRUE(r.ok) << r.error();
        return r.value["id"].get<std::int64_t>();
    }
    test::CallResult vote(std::int32_t who, std::int64_t id, int option) {
        return call("stream_poll_vote", args(who, {{"pollId", id}, {"optionIndex", option}}));
    }
    // Without a token the poll is read anonymously, which is why my_vote is null in such answers.
    json current(json token = nullptr, const std::string& stream_id = "live-1") {
        return ok("stream_poll_current", {{"token", token}, {"streamId", stream_id}});
    }
    std::int32_t star = 0;
    std::int32_t fan = 0;
    std::int32_t other = 0;
};

// Each case either creates a poll and checks what was stored, or is refused and must leave the
// number of polls unchanged.
TEST_F(StreamPollsTest, CreationChecksStreamerQuestionOptionsAndDuration) {
    const std::string option81 = repeat("o", 81);
    struct Case {
        const char* name;
        std::int32_t who;
        json fields;
        std::string error;              // empty: created
        std::vector<std::string> kept;  // the options stored
        std::int64_t seconds = 60;
    };
    // Cases with two mistakes fix the order of the checks: the streamer's right comes before the
    // question, and the stream before the options. Options are trimmed and blanks dropped before
    // they are counted or measured, so six entries with two blanks pass as four. Lengths are in
    // characters, hence 280 accented letters are accepted. Durations are bounded and not refused:
    // 0 becomes 15 seconds and 3600 becomes 300.
    const Case cases[] = {
        {"not the streamer, bad question too", fan, {{"question", " "}}, kOnlyStreamerCreates, {}},
        {"no streams row",
         star,
         {{"streamId", "gone"}, {"options", json::array()}},
         "Stream introuvable ou terminé.",
         {}},
        {"stream id as given", star, {{"streamId", " live-1 "}}, "Stream introuvable ou terminé.", {}},
        {"blank question", star, {{"question", " \t "}}, "Question requise (max 280 caractères).", {}},
        {"281 characters", star, {{"question", repeat("é", 281)}}, "Question requise (max 280 caractères).", {}},
        {"one option", star, {{"options", {"A", "  "}}}, "Entre 2 et 5 options requises.", {}},
        {"six options", star, {{"options", {"1", "2", "3", "4", "5", "6"}}}, "Entre 2 et 5 options requises.", {}},
        {"81-character option",
         star,
         {{"options", {"A", " " + option81 + " "}}},
         "Option trop longue (max 80) : « " + option81 + " »",
         {}},
        {"blanks dropped", star, {{"options", {"A", "   ", "B"}}}, "", {"A", "B"}},
        {"six with two blanks", star, {{"options", {" 1 ", "", "2", "3", " ", "4"}}}, "", {"1", "2", "3", "4"}},
        {"280 accented characters",
         star,
         {{"question", repeat("é", 280)}, {"options", {repeat("x", 80), "y"}}},
         "",
         {repeat("x", 80), "y"}},
        {"duration 0", star, {{"durationSec", 0}}, "", {"A", "B"}, 15},
        {"duration 3600", star, {{"durationSec", 3600}}, "", {"A", "B"}, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = count("SELECT COUNT(*) FROM stream_polls");
        const auto r = create(c.who, c.fields);
        if (!c.error.empty()) {
            EXPECT_EQ(r.error(), c.error);
            EXPECT_EQ(count("SELECT COUNT(*) FROM stream_polls"), before);
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error();
        EXPECT_EQ(r.value["options"], json(c.kept));
        // The counts hold one zero per option kept, so the list lines up with the options after
        // the blanks are gone.
        EXPECT_EQ(r.value["counts"], json(std::vector<std::int64_t>(c.kept.size(), 0)));
        EXPECT_EQ(r.value["my_vote"], nullptr);
        EXPECT_EQ(r.value["is_active"], true);
        // Measures the distance between two stored times, so the result does not depend on how
        // long the test takes.
        EXPECT_EQ(count("SELECT TIMESTAMPDIFF(SECOND, created_at, closes_at) FROM stream_polls WHERE id = ?",
                        r.value["id"].get<std::int64_t>()),
                  c.seconds);
    }
    const auto one = poll();
    // Read without a token on purpose: the answer must have all its keys, in this order, for an
    // anonymous reader too.
    EXPECT_EQ(test::keys_of(ok("stream_poll_current", {{"streamId", "live-1"}})),
              (std::vector<std::string>{"id", "stream_id", "question", "options", "counts", "total_votes", "created_by",
                                        "created_at", "closes_at", "closed_at", "my_vote", "is_active"}));
    // A new poll closes the open ones: the earlier poll is over.
    const auto two = poll();
    // The first poll still had time left, so this refusal can only come from the second one having
    // closed it.
    EXPECT_EQ(vote(fan, one, 0).error(), kOver);
    EXPECT_EQ(ok("stream_poll_close", args(star, {{"pollId", one}}))["is_active"], false);
    EXPECT_EQ(current()["id"], two);
}

// A voter has one vote that can be moved, and the totals are derived from the votes whose index
// matches an option.
TEST_F(StreamPollsTest, VotesChangeAndCountOnce) {
    const auto id = poll(star, {{"options", {"A", "B", "C"}}});
    struct Case {
        const char* name;
        std::int32_t who;
        int option;
        const char* error;
        json counts;
        json my_vote;
    };
    // The rows build on each other: fan votes for A and gives 1, 0, 0, then moves to C and gives
    // 0, 0, 1 with nothing left on A, and other's vote makes it 0, 0, 2. Valid indexes run from 0
    // to 2.
    const Case cases[] = {
        {"first vote", fan, 0, "", {1, 0, 0}, 0},
        {"changed vote", fan, 2, "", {0, 0, 1}, 2},
        {"another voter", other, 2, "", {0, 0, 2}, 2},
        {"negative index", fan, -1, "Option invalide.", nullptr, nullptr},
        {"index past the list", fan, 3, "Option invalide.", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = vote(c.who, id, c.option);
        if (*c.error) {
            EXPECT_EQ(r.error(), c.error);
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error();
        EXPECT_EQ(r.value["counts"], c.counts);
        EXPECT_EQ(r.value["total_votes"], c.counts[0].get<int>() + c.counts[1].get<int>() + c.counts[2].get<int>());
        EXPECT_EQ(r.value["my_vote"], c.my_vote);
    }
    // The vote shown belongs to the token's user. An expired token is read as an anonymous visitor
    // here, while the close command answers it with an error.
    EXPECT_EQ(current(token(fan))["my_vote"], 2);
    EXPECT_EQ(current()["my_vote"], nullptr);
    EXPECT_EQ(current("expired-token")["my_vote"], nullptr);
    EXPECT_EQ(vote(fan, 987654321, 0).error(), "Sondage introuvable.");
    exec("UPDATE stream_polls SET closes_at = NOW() - INTERVAL 1 SECOND WHERE id = ?", id);
    // The closing time alone ends the voting; closed_at has not been set by anyone.
    EXPECT_EQ(vote(fan, id, 1).error(), kOver);

    // A stored index outside the options counts nowhere but stays the voter's.
    exec("INSERT INTO stream_poll_votes (poll_id, user_id, option_index) VALUES (?, ?, 7)", id, star);
    const auto seen = current(token(star));
    // Only the votes of fan and other are counted, so the total stays at 2 although three rows
    // exist.
    EXPECT_EQ(seen["total_votes"], 2);
    EXPECT_EQ(seen["my_vote"], 7);
    // Options that are not a JSON array of strings: no options, no counts.
    exec("UPDATE stream_polls SET options_json = '[\"A\", 3]' WHERE id = ?", id);
    // One entry that is not a string discards the whole list, and "A" is not kept on its own. With
    // no options left, no stored vote can match, so the total falls to 0.
    const auto broken = current(token(fan));
    EXPECT_EQ(broken["options"], json::array());
    EXPECT_EQ(broken["counts"], json::array());
    EXPECT_EQ(broken["total_votes"], 0);
}

// A poll stays readable for a short while after it is closed, so viewers can see the result, and
// then gives way to null.
TEST_F(StreamPollsTest, CurrentPollAndItsEightSecondWindow) {
    EXPECT_EQ(current(), nullptr);
    const auto id = poll();
    EXPECT_EQ(current(nullptr, " live-1 "), nullptr);  // the id is taken as given

    // Expired without a close: still current, inactive, not closed.
    exec("UPDATE stream_polls SET closes_at = NOW() - INTERVAL 1 SECOND WHERE id = ?", id);
    auto seen = current();
    EXPECT_EQ(seen["is_active"], false);
    EXPECT_EQ(seen["closed_at"], nullptr);

    struct Case {
        const char* name;
        int closed_seconds_ago;
        bool current;
    };
    // The two ages lie on either side of the eight seconds with a margin of 3 and 2, so a slow run
    // does not tip a case over the limit.
    const Case cases[] = {{"closed 5 s ago", 5, true}, {"closed 10 s ago", 10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the closing time of the same poll, counted back from the database
        // clock.
        exec("UPDATE stream_polls SET closed_at = NOW() - INTERVAL ? SECOND WHERE id = ?", c.closed_seconds_ago, id);
        seen = current();
        if (c.current) {
            EXPECT_EQ(seen["id"], id);
            EXPECT_EQ(seen["is_active"], false);
            EXPECT_TRUE(seen["closed_at"].is_string());
        } else {
            EXPECT_EQ(seen, nullptr);
        }
    }
}

// Only the streamer may close a poll while the stream row exists; once it is gone the right passes
// to the author.
TEST_F(StreamPollsTest, ClosingRights) {
    const auto id = poll();
    EXPECT_EQ(err("stream_poll_close", args(fan, {{"pollId", id}})), kOnlyStreamerCloses);
    // The poll is looked up before the rights are judged, so fan learns that it does not exist
    // rather than that he may not close it.
    EXPECT_EQ(err("stream_poll_close", args(fan, {{"pollId", 987654321}})), "Sondage introuvable.");
    EXPECT_EQ(err("stream_poll_close", {{"token", "nope"}, {"pollId", id}}), "Session expirée, reconnecte-toi");
    EXPECT_EQ(err("stream_poll_close", args(fan, {{"pollId", "1"}})).rfind("invalid args `pollId`", 0), 0u);

    // Closing twice succeeds and keeps the first time.
    const auto first = ok("stream_poll_close", args(star, {{"pollId", id}}));
    // Moving the time back makes a second close that wrote the current time visible. Without this,
    // both closes could fall within the same second and look alike.
    exec("UPDATE stream_polls SET closed_at = closed_at - INTERVAL 2 SECOND WHERE id = ?", id);
    const auto kept = text("SELECT DATE_FORMAT(closed_at, '%Y-%m-%dT%H:%i:%sZ') FROM stream_polls WHERE id = ?", id);
    const auto second = ok("stream_poll_close", args(star, {{"pollId", id}}));
    EXPECT_TRUE(first["closed_at"].is_string());
    EXPECT_EQ(second["closed_at"], kept);

    // The stream's row gone: the author may still close; the streamer of
    // record no longer can unless he wrote the poll.
    const auto by_fan = poll(star);
    // Makes fan the author on paper, so that star, the former streamer, and the author are two
    // different people when the stream row disappears.
    exec("UPDATE stream_polls SET created_by = ? WHERE id = ?", fan, by_fan);
    sql("DELETE FROM streams");
    EXPECT_EQ(err("stream_poll_close", args(star, {{"pollId", by_fan}})), kOnlyStreamerCloses);
    EXPECT_TRUE(ok("stream_poll_close", args(fan, {{"pollId", by_fan}}))["closed_at"].is_string());
}

}  // namespace
}  // namespace qzn
